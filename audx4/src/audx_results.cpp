// Names and messages of the library's results, for reports that name a
// failure rather than give its number.
#include "audx_results.h"

namespace AUDX {

namespace {

// One row of the table below: a result number with its two texts. The texts are string literals,
// so the pointers handed out stay valid for the whole run of the program and are not to be freed
// by callers.
struct ResultText {
  // Held in the row because the numbers have gaps (38, 40, 43, 55, 60, 67, 70, 71, 75 and 76), so
  // a row's position does not give its number: 39 sits at index 37. The numbers are written out as
  // literals, and the compiler does not check them against the names beside them, so a renumbered
  // result has to be changed here by hand.
  int code;
  // The result's identifier as text, without the trailing blank that the messages carry.
  const char* name;
  // Text for people. A report that puts the message last has to trim the blank itself, and one
  // that copies it should not count on a short text: the one for 79 runs to two sentences.
  const char* message;
};

// Every named result; each message ends in one blank.
const ResultText kResults[] = {
    {1, "AUDX_ERR_ALREADYLOCKED", "The sound is already locked. "},
    {2, "AUDX_ERR_BADCOMMAND", "The object does not take this call. "},
    {3, "AUDX_ERR_CDDA_DRIVERS", "No disc drive layer could be started. "},
    {4, "AUDX_ERR_CDDA_INIT", "The disc audio layer failed to start. "},
    {5, "AUDX_ERR_CDDA_INVALID_DEVICE", "The disc drive named does not exist. "},
    {6, "AUDX_ERR_CDDA_NOAUDIO", "The disc holds no audio tracks. "},
    {7, "AUDX_ERR_CDDA_NODEVICES", "No disc drives were found. "},
    {8, "AUDX_ERR_CDDA_NODISC", "The drive holds no disc. "},
    {9, "AUDX_ERR_CDDA_READ", "Reading the disc failed. "},
    {10, "AUDX_ERR_CHANNEL_ALLOC", "No channel could be allocated. "},
    {11, "AUDX_ERR_CHANNEL_STOLEN", "The channel now plays another sound. "},
    {12, "AUDX_ERR_COM", "A system component call failed. "},
    {13, "AUDX_ERR_DMA", "A transfer to the device failed. "},
    {14, "AUDX_ERR_DSP_CONNECTION", "The unit connection would make the graph invalid. "},
    {15, "AUDX_ERR_DSP_FORMAT", "The unit's format does not fit the graph. "},
    {16, "AUDX_ERR_DSP_NOTFOUND", "The unit named is not connected. "},
    {17, "AUDX_ERR_DSP_RUNNING", "The unit graph is running; the change cannot be made now. "},
    {18, "AUDX_ERR_DSP_TOOMANYCONNECTIONS", "The unit has too many connections. "},
    {19, "AUDX_ERR_FILE_BAD", "The file could not be loaded. "},
    {20, "AUDX_ERR_FILE_COULDNOTSEEK", "The file could not be positioned. "},
    {21, "AUDX_ERR_FILE_DISKEJECTED", "The medium went away while reading. "},
    {22, "AUDX_ERR_FILE_EOF", "The file ended before data it needs (a cut file?). "},
    {23, "AUDX_ERR_FILE_NOTFOUND", "File not found. "},
    {24, "AUDX_ERR_FILE_UNWANTED", "A file was read where none was expected. "},
    {25, "AUDX_ERR_FORMAT", "The file or its audio format is not supported. "},
    {26, "AUDX_ERR_HTTP", "A web request failed. "},
    {27, "AUDX_ERR_HTTP_ACCESS", "The web resource needs a login or is forbidden. "},
    {28, "AUDX_ERR_HTTP_PROXY_AUTH", "The proxy needs a login. "},
    {29, "AUDX_ERR_HTTP_SERVER_ERROR", "The web server reported an error. "},
    {30, "AUDX_ERR_HTTP_TIMEOUT", "The web request timed out. "},
    {31, "AUDX_ERR_INITIALIZATION", "The system was not set up for this call. "},
    {32, "AUDX_ERR_INITIALIZED", "This call is not allowed after System::init. "},
    {33, "AUDX_ERR_INTERNAL", "An internal error occurred. "},
    {34, "AUDX_ERR_INVALID_ADDRESS", "The memory address given is not usable. "},
    {35, "AUDX_ERR_INVALID_FLOAT", "A number given is not finite. "},
    {36, "AUDX_ERR_INVALID_HANDLE", "The object handle is not valid. "},
    {37, "AUDX_ERR_INVALID_PARAM", "A parameter is not valid. "},
    {39, "AUDX_ERR_INVALID_SPEAKER", "The speaker does not exist in this speaker mode. "},
    {41, "AUDX_ERR_INVALID_VECTOR", "The vectors are not of unit length or not at right angles. "},
    {42, "AUDX_ERR_IRX", "A device module could not be loaded. "},
    {44, "AUDX_ERR_MEMORY", "Not enough memory or resources. "},
    {45, "AUDX_ERR_MEMORY_CANTPOINT", "The data cannot be played from memory in place. "},
    {46, "AUDX_ERR_MEMORY_IOP", "Not enough device memory. "},
    {47, "AUDX_ERR_MEMORY_SRAM", "Not enough sound memory. "},
    {48, "AUDX_ERR_NEEDS2D", "The call is for 2D sounds only. "},
    {49, "AUDX_ERR_NEEDS3D", "The call is for 3D sounds only. "},
    {50, "AUDX_ERR_NEEDSHARDWARE", "The call needs hardware mixing. "},
    {51, "AUDX_ERR_NEEDSSOFTWARE", "The call needs software mixing. "},
    {52, "AUDX_ERR_NET_CONNECT", "The host could not be reached. "},
    {53, "AUDX_ERR_NET_SOCKET_ERROR", "A network socket failed. "},
    {54, "AUDX_ERR_NET_URL", "The address could not be resolved. "},
    {56, "AUDX_ERR_NOTREADY", "The sound is not ready yet. "},
    {57, "AUDX_ERR_OUTPUT_ALLOCATED", "The output device is in use. "},
    {58, "AUDX_ERR_OUTPUT_CREATEBUFFER", "Error creating hardware sound buffer. "},
    {59, "AUDX_ERR_OUTPUT_DRIVERCALL", "A call to the sound device failed. "},
    {61, "AUDX_ERR_OUTPUT_FORMAT", "The sound device cannot play 16-bit stereo. "},
    {62, "AUDX_ERR_OUTPUT_INIT", "The output device could not be opened. "},
    {63, "AUDX_ERR_OUTPUT_NOHARDWARE", "The device has no hardware channels for this sound. "},
    {64, "AUDX_ERR_OUTPUT_NOSOFTWARE", "No software channels were set up. "},
    {65, "AUDX_ERR_PAN", "Only mono and stereo sounds can be panned. "},
    {66, "AUDX_ERR_PLUGIN", "A plug-in reported an error. "},
    {68, "AUDX_ERR_PLUGIN_MISSING", "The output, unit type or codec asked for is not there. "},
    {69, "AUDX_ERR_PLUGIN_RESOURCE", "A file a plug-in needs is missing. "},
    {72, "AUDX_ERR_RECORD", "The recording device could not be opened. "},
    {73, "AUDX_ERR_REVERB_INSTANCE", "The reverb instance is not valid or in use. "},
    {74, "AUDX_ERR_SUBSOUND_ALLOCATED", "The sub-sound already has a parent. "},
    {77, "AUDX_ERR_SUBSOUNDS", "The call cannot be made on a sound with sub-sounds. "},
    {78, "AUDX_ERR_TAGNOTFOUND", "The tag was not found. "},
    {79, "AUDX_ERR_TOOMANYCHANNELS", "The sound created exceeds the allowable input channel count.  This can be increased using the maxinputchannels parameter in System::setSoftwareFormat. "},
    {80, "AUDX_ERR_UNIMPLEMENTED", "The call is not implemented. "},
    {81, "AUDX_ERR_UNINITIALIZED", "System::init or System::setDriver has not been called. "},
    {82, "AUDX_ERR_UNSUPPORTED", "The object does not support this call. "},
    {83, "AUDX_ERR_UPDATE", "System::update failed. "},
    {84, "AUDX_ERR_VERSION", "The file's format version is not supported. "},
    {85, "AUDX_ERR_EVENT_FAILED", "The event could not be had. "},
    {86, "AUDX_ERR_EVENT_INFOONLY", "The event holds information only. "},
    {87, "AUDX_ERR_EVENT_INTERNAL", "An internal event error occurred. "},
    {88, "AUDX_ERR_EVENT_MAXSTREAMS", "The event reached its stream limit. "},
    {89, "AUDX_ERR_EVENT_MISMATCH", "The event data's version does not match. "},
    {90, "AUDX_ERR_EVENT_NAMECONFLICT", "A category of that name exists. "},
    {91, "AUDX_ERR_EVENT_NOTFOUND", "The event was not found. "},
};

// Walks the table from the top and returns a pointer into it, not a copy. Rows may stand in any
// order, but if a number were entered twice the first row would win. 23 is found at index 22,
// while 38 is compared with every row and then gives null. The table is constant and no state is
// kept, so calls need no lock.
const ResultText* find(int result) {
  for (const ResultText& r : kResults)
    if (r.code == result) return &r;
  // Reached for 0, negative numbers, the gaps and everything above 91.
  return nullptr;
}

}  // namespace

// Takes a plain int, so a number from outside the table can be passed and is answered with null.
// Callers have to test for that before printing, since a null string must not go to a %s. 23 gives
// "AUDX_ERR_FILE_NOTFOUND".
const char* ResultName(int result) {
  const ResultText* r = find(result);
  return r ? r->name : nullptr;
}

// Uses the same lookup as ResultName, so the two return null for the same numbers and one test
// covers both. 23 gives "File not found. ", which is 16 characters with its blank.
const char* ResultMessage(int result) {
  const ResultText* r = find(result);
  // Null is passed on rather than replaced by a general text, which leaves the caller free to
  // report the bare number instead.
  return r ? r->message : nullptr;
}

}  // namespace AUDX
