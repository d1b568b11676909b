// JPEG decoding from memory. The source hands libjpeg the whole content
// once; a stream that ends early gets an end-of-image marker and a warning
// instead of its start again; skips stop at the end of the content.
#include "img_jpg/imgDecoder_JPG.h"

#include <cstring>

#include "img_jpg/imgJpgIo.h"
#include "platform/log/logServer.h"


namespace img {

// Decodes a JPEG held in memory into tightly packed 8-bit grey or RGB rows. decode() keeps the
// libjpeg object, error record and source on its own stack and leaves the work to
// decodeWithLibjpeg(). A fatal libjpeg error is logged and jumps back to the setjmp there, after
// which decode() still destroys the libjpeg object.
HX_CLASS_IMPL_EX(Decoder_JPG, "Decoder_JPG", &img::s_typeInfo, &Decoder::s_typeInfo, HX_ALLOC, 4) {}

namespace {

void jpgOutput(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  // The cast relies on mgr being the first member of JpgError.
  const JpgError* e = reinterpret_cast<const JpgError*>(info->err);
  TW_LOG_ERROR("%s: ^R%s^^\f", e->who, text);
}

// libjpeg requires that error_exit never returns, so control leaves through the jump.
void jpgExit(j_common_ptr info) {
  (*info->err->output_message)(info);
  longjmp(reinterpret_cast<JpgError*>(info->err)->jump, 1);
}

// mgr must stay first, since fillInput() casts libjpeg's source pointer back to this record.
struct MemorySource {
  jpeg_source_mgr mgr;
  const uint8_t* data;
  size_t size;
  bool handedOut;
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

// The source starts with an empty buffer, so libjpeg's first read lands here and gets the caller's
// bytes uncopied. Later calls supply the marker and return TRUE, as FALSE would mean suspension.
boolean fillInput(j_decompress_ptr info) {
  MemorySource* s = reinterpret_cast<MemorySource*>(info->src);
  if (!s->handedOut) {
    s->handedOut = true;
    s->mgr.next_input_byte = s->data;
    s->mgr.bytes_in_buffer = s->size;
    return TRUE;
  }
  // Past the end: an end-of-image marker ends the stream.
  static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
  WARNMS(info, JWRN_JPEG_EOF);
  s->mgr.next_input_byte = kEnd;
  s->mgr.bytes_in_buffer = 2;
  return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* m = info->src;
  // With 10 bytes left, a skip of 50 advances 10 and then loads the two marker bytes.
  if (size_t(count) > m->bytes_in_buffer) {
    // A skip past the end stops there; the end marker follows.
    m->next_input_byte += m->bytes_in_buffer;
    m->bytes_in_buffer = 0;
    fillInput(info);
    return;
  }
  m->next_input_byte += count;
  m->bytes_in_buffer -= size_t(count);
}

// The part libjpeg may leave through the jump point; no destructors here.
bool decodeWithLibjpeg(jpeg_decompress_struct* info, JpgError* error, MemorySource* source, Data* image) {
  // Set before jpeg_create_decompress, which can itself raise an error.
  if (setjmp(error->jump)) return false;
  jpeg_create_decompress(info);
  info->src = &source->mgr;
  jpeg_read_header(info, TRUE);
  if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK ||
      (info->num_components != 1 && info->num_components != 3)) {
    TW_LOG_ERROR("^RFour-component (CMYK or YCCK) images are not supported.^^\f");
    return false;
  }
  if (imageBytes(info->image_width, info->image_height, info->num_components) == 0) {
    TW_LOG_ERROR("^RImage of %u x %u is too large.^^\f", info->image_width,
                          info->image_height);
    return false;
  }
  jpeg_start_decompress(info);
  e_Format format = FMT_NONE;
  if (info->out_color_space == JCS_GRAYSCALE && info->output_components == 1) format = FMT_GRAY8;
  else if (info->out_color_space == JCS_RGB && info->output_components == 3) format = FMT_R8G8B8;
  const uint32_t width = info->output_width, height = info->output_height;
  const uint64_t bytes = imageBytes(width, height, uint64_t(info->output_components));
  if (format == FMT_NONE || bytes == 0) {
    TW_LOG_ERROR("^RUnsupported output colour space.^^\f");
    return false;
  }
  // Rows have no padding: 5 RGB pixels give a pitch of 15.
  const uint32_t pitch = width * uint32_t(info->output_components);
  if (!image->reserveData(uint32_t(bytes))) {
    TW_LOG_ERROR("^RNo memory for %u rows of %u bytes.^^\f", height, pitch);
    return false;
  }
  while (info->output_scanline < height) {
    JSAMPROW row = image->data + uint64_t(info->output_scanline) * pitch;
    if (jpeg_read_scanlines(info, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(info);
  // The image gets its size and format only after the last row; an earlier failure may leave its
  // data buffer reserved.
  image->setLevel0(width, height, pitch, format, FMT_NONE);
  return true;
}

}  // namespace

// jpeg_std_error fills in every handler, so the overrides must follow it. The returned pointer
// lies inside error, which must outlive the libjpeg object.
jpeg_error_mgr* jpgInitError(JpgError& error, const char* who) {
  jpeg_std_error(&error.mgr);
  error.mgr.output_message = &jpgOutput;
  error.mgr.error_exit = &jpgExit;
  error.who = who;
  return &error.mgr;
}

bool Decoder_JPG::decode(Data* image, const uint8_t* bytes, uint32_t size) {
  if (!image || !bytes) return false;
  jpeg_decompress_struct info;
  // Zeroing lets jpeg_destroy_decompress run even if creation failed early.
  std::memset(&info, 0, sizeof(info));
  JpgError error;
  info.err = jpgInitError(error, "img::Decoder_JPG");
  MemorySource source;
  std::memset(&source, 0, sizeof(source));
  source.mgr.init_source = &initSource;
  source.mgr.fill_input_buffer = &fillInput;
  source.mgr.skip_input_data = &skipInput;
  source.mgr.resync_to_restart = &jpeg_resync_to_restart;
  source.mgr.term_source = &termSource;
  source.data = bytes;
  source.size = size;
  const bool ok = decodeWithLibjpeg(&info, &error, &source, image);
  jpeg_destroy_decompress(&info);
  return ok;
}

}  // namespace img
