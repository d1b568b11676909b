// The sound library's MIDI reader on arbitrary bytes: the file opened through
// a system with a small collection of one looped wave (a melodic program and
// a drum kit), read for a while, positioned forward and back and read again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "audx_output.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"

namespace {

// Builds a tiny DLS collection byte by byte, writes it to disk and opens each input as a song that
// plays through it. Numbers are appended low byte first, wrapped into chunks and nested into one
// RIFF file. The collection and the sound system are made on first use and kept for later inputs,
// while the sound is created and released for each input.
void put16(std::string& b, uint32_t v) {
  b.push_back(char(v & 0xFF));
  b.push_back(char((v >> 8) & 0xFF));
}
void put32(std::string& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
// The id needs four characters, padded with a space as in "fmt ". An odd body gets a zero byte
// that the size leaves out: 3 bytes are stored with size 3 but take 12 bytes in all.
std::string chunk(const char* id, const std::string& body) {
  std::string b(id, 4);
  put32(b, uint32_t(body.size()));
  return b + body + (body.size() & 1 ? std::string(1, '\0') : std::string());
}
// The type counts as part of the body, so 10 bytes of content give a stored size of 14.
std::string list(const char* type, const std::string& body) { return chunk("LIST", std::string(type, 4) + body); }

std::string instrument(uint32_t bank) {
  std::string insh, rgnh, wlnk, art;
  put32(insh, 1);
  put32(insh, bank);
  put32(insh, 0);
  put16(rgnh, 0);
  put16(rgnh, 127);
  put16(rgnh, 0);
  put16(rgnh, 127);
  put16(rgnh, 0);
  put16(rgnh, 0);
  put32(wlnk, 0);
  put32(wlnk, 1);
  put32(wlnk, 0);
  put32(art, 8);
  put32(art, 2);
  for (uint32_t d : {0x206u, 0x209u}) {
    put16(art, 0);
    put16(art, 0);
    put16(art, d);
    put16(art, 0);
    // The product is -393,216,000, which fits an int; the cast keeps its two's complement bits for
    // put32.
    put32(art, uint32_t(-5 * 1200 * 65536));
  }
  return list("ins ", chunk("insh", insh) +
                          list("lrgn", list("rgn ", chunk("rgnh", rgnh) + chunk("wlnk", wlnk) +
                                                        list("lart", chunk("art1", art)))));
}

// The collection, written once into the temporary folder.
std::string collection() {
  std::string fmt, wsmp, data, colh, ptbl;
  put16(fmt, 1);
  put16(fmt, 1);
  put32(fmt, 22050);
  // The byte rate has to agree with the fields around it: 22050 frames of one 2-byte sample make
  // 44100.
  put32(fmt, 44100);
  put16(fmt, 2);
  put16(fmt, 16);
  put32(wsmp, 20);
  put16(wsmp, 60);
  put16(wsmp, 0);
  put32(wsmp, 0);
  put32(wsmp, 0);
  put32(wsmp, 1);
  put32(wsmp, 16);
  put32(wsmp, 0);
  put32(wsmp, 0);
  // The loop length equals the 64 samples written below, so the loop covers the whole wave; change
  // both together.
  put32(wsmp, 64);
  // One square cycle, 32 samples high and 32 low. Going through uint16_t keeps the sign bits:
  // -8000 becomes 0xE0C0, stored as C0 E0.
  for (int i = 0; i < 64; ++i) put16(data, uint32_t(uint16_t(int16_t(i < 32 ? 8000 : -8000))));
  // This count must match the two instruments placed in the "lins" list below.
  put32(colh, 2);
  put32(ptbl, 8);
  put32(ptbl, 1);
  put32(ptbl, 0);
  const std::string body = "DLS " + chunk("colh", colh) + list("lins", instrument(0) + instrument(0x80000000u)) +
                           chunk("ptbl", ptbl) +
                           list("wvpl", list("wave", chunk("fmt ", fmt) + chunk("wsmp", wsmp) + chunk("data", data)));
  // The process id keeps harnesses running side by side from writing the same file.
  const std::string path = "/tmp/fuzz_audx_midi_" + std::to_string(::getpid()) + ".dls";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::string riff = chunk("RIFF", body);
    std::fwrite(riff.data(), 1, riff.size(), f);
    std::fclose(f);
  }
  return path;
}

AUDX::SystemI* system() {
  static AUDX::SystemI* sys = [] {
    AUDX::System* handle = nullptr;
    AUDX::SystemI* s = nullptr;
    AUDX_System_Create(&handle);
    AUDX::SystemI::validate(handle, &s);
    handle->setSoftwareFormat(22050, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1);
    handle->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT);
    handle->init(8, 0, nullptr);
    return s;
  }();
  return sys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so the pointer put into info.dlsname stays valid from one input to the next.
  static const std::string dls = collection();
  std::vector<uint8_t> image(data, data + size);
  AUDX::AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(image.size());
  info.dlsname = dls.c_str();
  info.maxpolyphony = 4;
  AUDX::SoundI* sound = nullptr;
  if (system()->createSound(reinterpret_cast<const char*>(image.data()),
                            AUDX::AUDX_OPENMEMORY | AUDX::AUDX_CREATESTREAM | AUDX::AUDX_SOFTWARE | AUDX::AUDX_OPENONLY,
                            &info, &sound) != AUDX_OK)
    return 0;
  std::vector<float> buffer(2 * 8192);
  unsigned int got = 0;
  // Borrowed from the sound, so it is not released separately and must not be used after the
  // sound's release below.
  AUDX::Codec* codec = sound->mCodec;
  // The size is passed in bytes: 16,384 floats of 4 bytes make 65,536 for each read.
  for (int i = 0; i < 4; ++i) codec->read(buffer.data(), static_cast<unsigned int>(buffer.size() * 4), &got);
  codec->setPosition(0, 200000, AUDX::AUDX_TIMEUNIT_PCM);
  codec->read(buffer.data(), static_cast<unsigned int>(buffer.size() * 4), &got);
  codec->setPosition(0, 100, AUDX::AUDX_TIMEUNIT_PCM);
  codec->read(buffer.data(), static_cast<unsigned int>(buffer.size() * 4), &got);
  sound->release(true);
  return 0;
}
