// Checks, mode, file choice and codec probing of sound creation.
#include "audx_soundcreate.h"

#include <cstring>

#include "audx_codec.h"
#include "audx_codecs.h"
#include "audx_file.h"
#include "audx_metadata.h"
#include "audx_netfile.h"
#include "audx_pluginfactory.h"
#include "audx_soundi.h"
#include "audx_string.h"

namespace AUDX {

namespace {

// Network schemes (8-bit names; 16-bit names are compared unit by unit).
const char* const kNetSchemes[] = {"http://", "http:\\\\", "https://", "https:\\\\", "mms://", "mms:\\\\"};

bool isNetName(const char* name, bool unicode) {
  for (const char* scheme : kNetSchemes) {
    int n = AUDX_strlen(scheme);
    bool match = true;
    for (int i = 0; i < n && match; ++i) {
      int c = unicode ? reinterpret_cast<const short*>(name)[i] : static_cast<unsigned char>(name[i]);
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
      match = c == scheme[i];
    }
    if (match) return true;
  }
  return false;
}

// Reads exactly `n` bytes at `position` of the window.
bool readAt(File* file, unsigned int position, unsigned char* out, unsigned int n) {
  // A short read counts as failure, so callers never compare bytes that were not filled in.
  unsigned int got = 0;
  return file->seek(static_cast<int>(position), 0) == AUDX_OK && file->read(out, 1, n, &got) == AUDX_OK && got == n;
}

// Whether a built-in reader would decline the file for what its ends hold,
// so that none need be made to ask: the tag reader (told to ignore tags, or
// with no tag at the start nor a tag or tag footer in the last 128 bytes)
// and the sound bank reader (no bank header). A read that fails leaves the
// answer to the reader itself.
bool declinesByContent(const AUDX_CODEC_DESCRIPTION_EX* desc, unsigned int mode, File* file) {
  // The two readers are recognised by their open callback, not by their type, so another codec of
  // the same type is still asked. These reads move the file position; the prober rewinds before it
  // opens a codec.
  unsigned char head[4];
  if (desc->open == CodecSBK::getDescriptionEx()->open)
    return readAt(file, 0, head, 4) && std::memcmp(head, "SBK3", 4) != 0 && std::memcmp(head, "SBK4", 4) != 0;
  if (desc->open != CodecTag::getDescriptionEx()->open) return false;
  if (mode & kModeIgnoreTags) return true;
  if (!readAt(file, 0, head, 3) || std::memcmp(head, "ID3", 3) == 0 || std::memcmp(head, "TAG", 3) == 0) return false;
  unsigned int size = 0;
  file->getSize(&size);
  // This also keeps size - 128 from wrapping below zero. For a file of 1000 bytes the tag is
  // looked for at 872 and the ten-byte footer at 990.
  if (size < 128) return true;
  unsigned char tail[3], footer[3];
  return readAt(file, size - 128, tail, 3) && std::memcmp(tail, "TAG", 3) != 0 && readAt(file, size - 10, footer, 3) &&
         std::memcmp(footer, "3DI", 3) != 0;
}

}  // namespace

AUDX_RESULT SoundCreate_Check(const char* name, unsigned int mode, const AUDX_CREATESOUNDEXINFO* info) {
  if (!name && !(mode & AUDX_OPENUSER)) return AUDX_ERR_INVALID_PARAM;
  // The size field is tested before the other fields are used, since a structure of another size
  // may have them at other places.
  if (info && info->cbsize != static_cast<int>(sizeof(AUDX_CREATESOUNDEXINFO))) return AUDX_ERR_INVALID_PARAM;
  if (mode & (AUDX_OPENUSER | AUDX_OPENRAW)) {
    if (!info || info->format == AUDX_SOUND_FORMAT_NONE || info->numchannels < 1 || info->defaultfrequency == 0)
      return AUDX_ERR_INVALID_PARAM;
  }
  // A format below NONE gets past the user and raw test, which compares for equality, and is
  // caught here.
  if (info && (info->format < AUDX_SOUND_FORMAT_NONE || info->format > 10)) return AUDX_ERR_FORMAT;
  if (info && info->numchannels > 16) return AUDX_ERR_TOOMANYCHANNELS;
  return AUDX_OK;
}

unsigned int SoundCreate_NormaliseMode(unsigned int mode, bool hardwareVoices) {
  // Stream wins over compressed sample, which wins over sample. A mode naming none of the three is
  // left without one.
  if (mode & AUDX_CREATESTREAM)
    mode &= ~(AUDX_CREATESAMPLE | AUDX_CREATECOMPRESSEDSAMPLE);
  else if (mode & AUDX_CREATECOMPRESSEDSAMPLE)
    mode &= ~AUDX_CREATESAMPLE;
  const unsigned int only3D = AUDX_3D_HEADRELATIVE | AUDX_3D_WORLDRELATIVE | AUDX_3D_LOGROLLOFF |
                              AUDX_3D_LINEARROLLOFF | AUDX_3D_CUSTOMROLLOFF;
  // Stripping comes first, so a 2D bit beats the 3D-only bits: 2D with log rolloff becomes plain
  // 2D, while log rolloff alone gains the 3D bit on the next line.
  if (mode & AUDX_2D) mode &= ~only3D;
  if (mode & only3D) mode |= AUDX_3D;
  // Without hardware voices, a mode asking for hardware or for neither kind becomes software.
  if (!(mode & AUDX_SOFTWARE) && !hardwareVoices) mode = (mode & ~AUDX_HARDWARE) | AUDX_SOFTWARE;
  return mode;
}

AUDX_RESULT SoundCreate_OpenFile(SystemI* system, const FileCallbacks& systemCallbacks, int blockSize,
                                 const char* name, unsigned int mode, const AUDX_CREATESOUNDEXINFO* info, File** out) {
  if (!out) return AUDX_ERR_INVALID_PARAM;
  *out = nullptr;
  bool unicode = mode & AUDX_UNICODE;
  FileCallbacks own;
  // With ignoresetfilesystem set the creator's callbacks are dropped along with the system's, so a
  // plain name then goes to the network or the disk.
  if (info && !info->ignoresetfilesystem) own = FileCallbacks{info->useropen, info->userclose, info->userread, info->userseek};
  bool ignoreSystem = info && info->ignoresetfilesystem;
  File* file;
  // The order of these tests is the precedence: memory bits beat the user bit, which beats
  // callbacks, which beat the form of the name.
  if (mode & (AUDX_OPENMEMORY | AUDX_OPENMEMORY_POINT)) {
    file = AUDX_File_Create(MemoryFile);
    blockSize = 0;
  } else if (mode & AUDX_OPENUSER) {
    file = AUDX_File_Create(NullFile);
  } else if (own.complete() || (systemCallbacks.complete() && !ignoreSystem)) {
    UserFile* user = AUDX_File_Create(UserFile);
    // The system's set alone may have led here, so `own` can be incomplete; both sets are passed
    // on.
    if (user) user->setCallbacks(own, ignoreSystem ? FileCallbacks{} : systemCallbacks);
    file = user;
  } else if (name && isNetName(name, unicode)) {
    file = AUDX_File_Create(NetFile);
  } else {
    file = AUDX_File_Create(DiskFile);
  }
  if (!file) return AUDX_ERR_MEMORY;
  file->init(system, 0, blockSize);
  AUDX_RESULT r = file->open(name, info ? info->length : 0, unicode, info ? info->encryptionkey : nullptr);
  if (r != AUDX_OK) {
    file->release();
    return r;
  }
  if (info && info->fileoffset) file->setStartOffset(info->fileoffset);
  *out = file;
  return AUDX_OK;
}

// The early return for a missing argument leaves the file with the caller. After it, the file
// either goes to the winning codec or is released at the end.
AUDX_RESULT SoundCreate_ProbeCodecs(PluginFactory* factory, SystemI* system, File* file, unsigned int* mode,
                                    unsigned int originalMode, AUDX_CREATESOUNDEXINFO* info, Codec** out) {
  if (!out || !mode || !file) return AUDX_ERR_INVALID_PARAM;
  *out = nullptr;
  // This stands when no codec is tried at all, for example with a null factory, whose count stays
  // 0.
  AUDX_RESULT result = AUDX_ERR_FORMAT;
  int count = 0;
  if (factory) factory->getNumCodecs(&count);
  int suggested = info ? info->suggestedsoundtype : 0;
  unsigned int size = 0;
  file->getSize(&size);
  Metadata* kept = nullptr;
  for (int i = 0; i < count; ++i) {
    unsigned int handle = 0;
    AUDX_CODEC_DESCRIPTION_EX* desc = nullptr;
    if (factory->getCodecHandle(i, &handle) != AUDX_OK || factory->getCodec(handle, &desc) != AUDX_OK) continue;
    // A suggested type narrows the search, except for user sounds. A suggestion of MPEG lets the
    // tag reader through too, so that the tags it finds can be handed to the codec that wins.
    bool typeWanted = !suggested || (*mode & AUDX_OPENUSER) || desc->type == suggested ||
                      (suggested == AUDX_SOUND_TYPE_MPEG && desc->type == AUDX_SOUND_TYPE_TAG);
    if (!typeWanted) continue;
    // Raw and user readers are tried only when the mode asks for them, and then no other type is.
    if (*mode & AUDX_OPENRAW) {
      if (desc->type != AUDX_SOUND_TYPE_RAW) continue;
    } else if (*mode & AUDX_OPENUSER) {
      if (desc->type != AUDX_SOUND_TYPE_USER) continue;
    } else if (desc->type == AUDX_SOUND_TYPE_RAW || desc->type == AUDX_SOUND_TYPE_USER) {
      continue;
    }
    if (!desc->open || declinesByContent(desc, *mode, file)) continue;
    Codec* codec = nullptr;
    AUDX_RESULT r = factory->createCodec(desc, &codec);
    // Failing to make a codec for want of memory ends the search, unlike a memory failure inside
    // its open below, which lets the next codec try.
    if (r == AUDX_ERR_MEMORY) {
      result = r;
      break;
    }
    if (r != AUDX_OK) continue;
    codec->mFile = file;
    codec->mMode = *mode;
    codec->mOriginalMode = originalMode;
    codec->mFileSize = size;
    codec->mSystem = system;
    // The content checks and the codecs tried before have moved the position.
    file->seek(0, 0);
    // The codec works on a copy, so changes made by one that declines do not reach the next.
    unsigned int tryMode = *mode;
    r = desc->open(&codec->mState, &tryMode, info);
    if (r == AUDX_OK) {
      *mode = tryMode;
      codec->mMode = tryMode;
      // Tags a declining reader found (the tag reader's) join the winner's.
      if (kept) {
        if (!codec->mMetadata) {
          codec->mMetadata = kept;
        } else {
          codec->mMetadata->add(kept);
          kept->release();
        }
      }
      *out = codec;
      return AUDX_OK;
    }
    // The metadata is detached before the codec is released, so that it outlives it. The first tag
    // reader to decline with some supplies it; later ones are ignored.
    if (desc->type == AUDX_SOUND_TYPE_TAG && !kept) {
      kept = codec->mMetadata;
      codec->mMetadata = nullptr;
    }
    codec->mFile = nullptr;  // the file is not the codec's to close
    codec->release();
    // A reader that refuses for want of memory (a header asking for more
    // than it can have) leaves the others to try; its result stands if none
    // takes the file.
    if (r == AUDX_ERR_MEMORY) {
      result = r;
      continue;
    }
    // FORMAT and FILE_EOF mean that the codec does not know the data, and the search goes on with
    // `result` unchanged. Another error ends it and is what the caller gets.
    if (r != AUDX_ERR_FORMAT && r != AUDX_ERR_FILE_EOF) {
      result = r;
      break;
    }
  }
  if (kept) kept->release();
  file->release();
  return result;
}

AUDX_RESULT SoundCreate_SubSoundCount(const Codec* codec, const AUDX_CREATESOUNDEXINFO* info, int* count) {
  if (!codec || !count) return AUDX_ERR_INVALID_PARAM;
  int n = info && info->numsubsounds ? info->numsubsounds : codec->mNumSubSounds;
  if (n < 0) return AUDX_ERR_INVALID_PARAM;
  if (info && info->inclusionlist) {
    if (info->inclusionlistnum < 0) return AUDX_ERR_INVALID_PARAM;
    // With n = 3 the indices -1 to 2 pass. With n = 0 index 0 still passes, standing for the sound
    // itself.
    for (int i = 0; i < info->inclusionlistnum; ++i) {
      int index = info->inclusionlist[i];
      // -1 names no subsound: a list of it alone loads none.
      if (index < -1 || index >= (n ? n : 1)) return AUDX_ERR_INVALID_PARAM;
    }
  }
  *count = n;
  return AUDX_OK;
}

AUDX_RESULT SoundCreate_CheckWaveFormat(AUDX_CODEC_WAVEFORMAT* wave, int maxChannels, bool stream) {
  if (!wave) return AUDX_ERR_INVALID_PARAM;
  if (wave->format < AUDX_SOUND_FORMAT_NONE || wave->format > 10 || wave->channels <= 0) return AUDX_ERR_FORMAT;
  // The limit is the smaller of 16 and maxChannels.
  if (wave->channels > 16 || wave->channels > maxChannels) return AUDX_ERR_TOOMANYCHANNELS;
  if (wave->lengthpcm == SoundI::kLengthUnknown) return stream ? AUDX_OK : AUDX_ERR_FORMAT;
  // The subtraction is done in 64 bits so that a length of 0 gives -1, raised to 0, and does not
  // wrap. With a length of 1000, last is 999: a loop start of 1200 becomes 0 and a loop end of
  // 5000 becomes 999.
  long long last = static_cast<long long>(wave->lengthpcm) - 1;
  if (last < 0) last = 0;
  if (wave->loopstart < 0 || wave->loopstart > last) wave->loopstart = 0;
  if (wave->loopend < 0 || wave->loopend > last) wave->loopend = static_cast<int>(last);
  return AUDX_OK;
}

}  // namespace AUDX
