// The codecs the system registers, each in its own file; registerCodecsAndEffects
// registers them and the effects in the order and with the priorities sound
// creation relies on.
#pragma once

#include "audx_codec.h"

namespace AUDX {

class PluginFactory;

// Whether a file's first `length` bytes begin a song: a Standard MIDI File
// or a tracker module (XM, IT, S3M, or a MOD with its signature at 1080).
// However small its file, a song plays for minutes.
bool SongHead(const unsigned char* head, unsigned int length);

class CodecTag : public Codec {
 public:
  static AUDX_CODEC_DESCRIPTION_EX* getDescriptionEx();
};
class CodecSBK : public Codec {
 public:
  static AUDX_CODEC_DESCRIPTION_EX* getDescriptionEx();
};
class CodecWav : public Codec {
 public:
  static AUDX_CODEC_DESCRIPTION_EX* getDescriptionEx();
};
class CodecOggVorbis : public Codec {
 public:
  static AUDX_CODEC_DESCRIPTION_EX* getDescriptionEx();
};
class CodecAIFF : public Codec {
 public:
  static AUDX_CODEC_DESCRIPTION_EX* getDescriptionEx();
};
class CodecFLAC : public Codec {
 public:
  static AUDX_CODEC_DESCRIPTION_EX* getDescriptionEx();
};
class CodecMOD : public Codec {
 public:
  static AUDX_CODEC_DESCRIPTION_EX* getDescriptionEx();
};
class CodecS3M : public Codec {
 public:
  static AUDX_CODEC_DESCRIPTION_EX* getDescriptionEx();
};
class CodecXM : public Codec {
 public:
  static AUDX_CODEC_DESCRIPTION_EX* getDescriptionEx();
};
class CodecIT : public Codec {
 public:
  static AUDX_CODEC_DESCRIPTION_EX* getDescriptionEx();
};
class CodecMIDI : public Codec {
 public:
  static AUDX_CODEC_DESCRIPTION_EX* getDescriptionEx();
};
class CodecDLS : public Codec {
 public:
  static AUDX_CODEC_DESCRIPTION_EX* getDescriptionEx();
};
class CodecMPEG : public Codec {
 public:
  static AUDX_CODEC_DESCRIPTION_EX* getDescriptionEx();
};
class CodecPlaylist : public Codec {
 public:
  static AUDX_CODEC_DESCRIPTION_EX* getDescriptionEx();
};
class CodecRaw : public Codec {
 public:
  static AUDX_CODEC_DESCRIPTION_EX* getDescriptionEx();
};
class CodecUser : public Codec {
 public:
  static AUDX_CODEC_DESCRIPTION_EX* getDescriptionEx();
};

// Registers the sixteen codecs with their priorities and the eighteen effects
// in their fixed order; the SBK, WAV and MPEG codecs' handles are returned.
AUDX_RESULT registerCodecsAndEffects(PluginFactory* factory, unsigned int* sbk, unsigned int* wav, unsigned int* mpeg);

}  // namespace AUDX
