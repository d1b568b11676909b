// The playlist reader: its description record (sound type 15); it declines every file.
#include "audx_codecs.h"

namespace AUDX {

namespace {
AUDX_RESULT codecPlaylistOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }
AUDX_RESULT codecPlaylistClose(AUDX_CODEC_STATE*) { return AUDX_OK; }
}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecPlaylist::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX Playlist Reader";
    x.version = 0x00010100;
    x.timeunits = 1;
    x.open = codecPlaylistOpen;
    x.close = codecPlaylistClose;
    x.type = 15;
    x.size = sizeof(CodecPlaylist);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
