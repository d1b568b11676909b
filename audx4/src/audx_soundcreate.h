// The first half of opening a sound: the creator's extended information and
// its checks, the normalised mode, the file chosen for the name and mode, and
// the codecs tried on it in priority order.
#pragma once

#include "audx.h"
#include "audx_filekinds.h"

namespace AUDX {

class Codec;
struct AUDX_CODEC_WAVEFORMAT;
class File;
class Metadata;
class PluginFactory;
class SoundGroupI;
class SystemI;

typedef AUDX_RESULT (*AUDX_SOUND_PCMREADCALLBACK)(void* sound, void* data, unsigned int datalen);
typedef AUDX_RESULT (*AUDX_SOUND_PCMSETPOSCALLBACK)(void* sound, int subsound, unsigned int position,
                                                    unsigned int postype);
typedef AUDX_RESULT (*AUDX_SOUND_NONBLOCKCALLBACK)(void* sound, AUDX_RESULT result);

// What a creator may add to a name and a mode. Its size field must hold
// sizeof(AUDX_CREATESOUNDEXINFO).
struct AUDX_CREATESOUNDEXINFO {
  int cbsize;
  unsigned int length;
  unsigned int fileoffset;
  int numchannels;
  int defaultfrequency;
  AUDX_SOUND_FORMAT format;
  unsigned int decodebuffersize;
  int initialsubsound;
  int numsubsounds;
  int* inclusionlist;
  int inclusionlistnum;
  AUDX_SOUND_PCMREADCALLBACK pcmreadcallback;
  AUDX_SOUND_PCMSETPOSCALLBACK pcmsetposcallback;
  AUDX_SOUND_NONBLOCKCALLBACK nonblockcallback;
  const char* dlsname;
  const char* encryptionkey;
  int maxpolyphony;
  void* userdata;
  int suggestedsoundtype;
  AUDX_FILE_OPENCALLBACK useropen;
  AUDX_FILE_CLOSECALLBACK userclose;
  AUDX_FILE_READCALLBACK userread;
  AUDX_FILE_SEEKCALLBACK userseek;
  int speakermap;
  SoundGroupI* initialsoundgroup;
  unsigned int initialseekposition;
  unsigned int initialseekpostype;
  int ignoresetfilesystem;
};

// The mode bit that tells the tag reader to look for no tags.
constexpr unsigned int kModeIgnoreTags = 0x2000000;

// Checks a name, mode and extended information before anything is opened:
// a null name without the user bit, a wrong size field, a user or raw sound
// without format, channels and frequency are AUDX_ERR_INVALID_PARAM.
AUDX_RESULT SoundCreate_Check(const char* name, unsigned int mode, const AUDX_CREATESOUNDEXINFO* info);
// The mode as sound creation uses it: one of stream, compressed sample and
// sample; 3D-only bits only with 3D; a software voice unless the device
// output offers hardware voices (`hardwareVoices`).
unsigned int SoundCreate_NormaliseMode(unsigned int mode, bool hardwareVoices);
// Makes and opens the file for a sound: memory, null, the creator's
// callbacks, the system's callbacks (`systemCallbacks`, when complete and not
// ignored), a network file for network names, else a disk file. On failure
// no file is left.
AUDX_RESULT SoundCreate_OpenFile(SystemI* system, const FileCallbacks& systemCallbacks, int blockSize,
                                 const char* name, unsigned int mode, const AUDX_CREATESOUNDEXINFO* info, File** file);
// Tries the factory's codecs in priority order on the file. The codec that
// takes it owns the file from then on; when none does (AUDX_ERR_FORMAT) or
// one fails, the file is closed and freed.
AUDX_RESULT SoundCreate_ProbeCodecs(PluginFactory* factory, SystemI* system, File* file, unsigned int* mode,
                                    unsigned int originalMode, AUDX_CREATESOUNDEXINFO* info, Codec** codec);

// The number of subsounds of an opened codec: the extended information's when
// non-zero, else the codec's. An include list naming an index outside them,
// or a negative count, is AUDX_ERR_INVALID_PARAM.
AUDX_RESULT SoundCreate_SubSoundCount(const Codec* codec, const AUDX_CREATESOUNDEXINFO* info, int* count);
// Checks a codec's wave format before a sound is made of it: a format above
// 10 is AUDX_ERR_FORMAT, no channels AUDX_ERR_FORMAT, more than
// `maxChannels` AUDX_ERR_TOOMANYCHANNELS, an unknown length for a sample
// (not a stream) AUDX_ERR_FORMAT; loop points past the end are clamped to it.
AUDX_RESULT SoundCreate_CheckWaveFormat(AUDX_CODEC_WAVEFORMAT* wave, int maxChannels, bool stream);

}  // namespace AUDX
