// The mixing graph's unit: the owning system, and the two stateless routines
// every mixing path shares, the speaker level matrix and sample conversion.
#pragma once

#include "audx.h"
#include "audx_linkedlist.h"
#include "audx_plugin.h"

namespace AUDX {

class SystemI;

// The mixing constants of the speaker matrices and downmixes (single
// precision as written, not 1/sqrt(2)).
constexpr float kLevel707 = 0.707f;
constexpr float kLevel872 = 0.872f;
constexpr float kLevel49 = 0.49f;

struct AUDX_DSP_DESCRIPTION_EX;
class MemoryTracker;

// What every unit callback receives: the unit, the effect's own data and the
// speaker mask.
struct AUDX_DSP_STATE {
  void* instance;
  void* plugindata;
  unsigned short speakermask;
};

typedef AUDX_RESULT (*AUDX_DSP_CREATECALLBACK)(AUDX_DSP_STATE* state);
typedef AUDX_RESULT (*AUDX_DSP_RELEASECALLBACK)(AUDX_DSP_STATE* state);
typedef AUDX_RESULT (*AUDX_DSP_RESETCALLBACK)(AUDX_DSP_STATE* state);
typedef AUDX_RESULT (*AUDX_DSP_READCALLBACK)(AUDX_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned int length,
                                             int inchannels, int outchannels);
typedef AUDX_RESULT (*AUDX_DSP_SETPOSITIONCALLBACK)(AUDX_DSP_STATE* state, unsigned int position);
typedef AUDX_RESULT (*AUDX_DSP_SETPARAMCALLBACK)(AUDX_DSP_STATE* state, int index, float value);
typedef AUDX_RESULT (*AUDX_DSP_GETPARAMCALLBACK)(AUDX_DSP_STATE* state, int index, float* value, char* valuestr);
typedef AUDX_RESULT (*AUDX_DSP_DIALOGCALLBACK)(AUDX_DSP_STATE* state, void* hwnd, int show);
typedef AUDX_RESULT (*AUDX_DSP_GETMEMORYUSEDCALLBACK)(AUDX_DSP_STATE* state, MemoryTracker* tracker);
typedef AUDX_RESULT (*AUDX_DSP_NOTIFYCALLBACK)(AUDX_DSP_STATE* state);

// One parameter of a unit.
struct AUDX_DSP_PARAMETERDESC {
  float min;
  float max;
  float defaultval;
  char name[16];
  char label[16];
  const char* description;
};

// A unit's description, copied whole into every unit made from it.
struct AUDX_DSP_DESCRIPTION_EX {
  char name[32];
  unsigned int version;
  int channels;
  AUDX_DSP_CREATECALLBACK create;
  AUDX_DSP_RELEASECALLBACK release;
  AUDX_DSP_RESETCALLBACK reset;
  AUDX_DSP_READCALLBACK read;
  AUDX_DSP_SETPOSITIONCALLBACK setposition;
  int numparameters;
  AUDX_DSP_PARAMETERDESC* paramdesc;
  AUDX_DSP_SETPARAMCALLBACK setparameter;
  AUDX_DSP_GETPARAMCALLBACK getparameter;
  AUDX_DSP_DIALOGCALLBACK config;
  int configwidth;
  int configheight;
  void* userdata;
  AUDX_SOUND_FORMAT format;
  int type;
  int size;
  int category;
  int blocklength;
  unsigned int handle;
  class DSPI* clockunit;
  AUDX_DSP_GETMEMORYUSEDCALLBACK getmemoryused;
  AUDX_DSP_NOTIFYCALLBACK notify;
};

class DSPI : public Plugin {
 public:

  // Rows of the level matrix (output speakers) for a speaker mode; 0 for a
  // mode the matrix does not know.
  static int speakerRows(AUDX_SPEAKERMODE mode);
  // Turns a channel's eight speaker levels (FL, FR, C, LFE, BL, BR, SL, SR)
  // into a rows x inchannels matrix, row-major, for the speaker mode, the
  // sound's channel count and its speaker map. Where no rule applies nothing
  // is written and *count is 0; otherwise *count is inchannels.
  static AUDX_RESULT calculateSpeakerLevels(float a, float b, float c, float d, float e, float f, float g, float h,
                                            AUDX_SPEAKERMODE mode, int inchannels, AUDX_SPEAKERMAPTYPE maptype,
                                            float* levels, int* count);
  // Converts `samples` samples between the integer formats and float with a
  // volume factor; strides in samples of each format. One side must be float
  // (else AUDX_ERR_DSP_FORMAT); conversion truncates toward zero and clamps.
  static AUDX_RESULT convert(void* out, const void* in, AUDX_SOUND_FORMAT outformat, AUDX_SOUND_FORMAT informat,
                             unsigned int samples, int outstride, int instride, float volume);
};

}  // namespace AUDX
