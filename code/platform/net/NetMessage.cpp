// Network messages: building, closing, validating and copying the byte
// layout of one message.
#include "platform/net/NetMessage.h"

#include <cstring>

#include "platform/compress/Data.h"
#include "platform/net/NetProtocol.h"

namespace net {

// Keeps one message as bytes with a read cursor. begin() writes a placeholder length and the type,
// the append methods add the payload at the end, and end() fills in the length. On the receiving
// side translateMsgId() has to run first, since it checks the header and leaves the read position
// at the payload for the read methods. Both end() and translateMsgId() ask
// Protocol::getMessageSettings() whether the type's payload is compressed, so the two peers must
// agree on that table.
Message::Message(Connection* connection)
    : LazyBuffer<unsigned char, 9>(MSG_GROWTH), m_readPos(0), m_type(MSG_INVALID), m_connection(connection) {}

// The old block is released only after the new one is filled, so a failed allocation leaves
// content and capacity as they were. Copying _used + 1 bytes takes along the zero byte that
// follows the content.
bool Message::_reserve(unsigned long capacity) {
  if (capacity <= _capacity) return true;
  unsigned char* data = static_cast<unsigned char*>(MemoryManager::Alloc(9, capacity));
  if (!data) return false;
  if (_data) std::memcpy(data, _data, _used + 1);
  else data[0] = 0;
  MemoryManager::Free(9, _data);
  _data = data;
  _capacity = capacity;
  return true;
}

bool Message::begin(unsigned char type) {
  m_type = type;
  clear();
  m_readPos = 0;
  // 0xFFFF only holds the place of the length until end() overwrites it.
  return appendU16(0xFFFF) && appendU8(type);
}

bool Message::end() {
  if (_used < MSG_HEADER_SIZE) return false;
  const unsigned char* settings = m_type < MSG_TYPE_COUNT ? Protocol::getMessageSettings(m_type) : nullptr;
  if (settings && *settings) {
    const unsigned long payload = _used - MSG_HEADER_SIZE;
    unsigned char* packed = nullptr;
    unsigned long packedSize = 0;
    if (payload && !::Data::Compress(_data + MSG_HEADER_SIZE, payload, &packed, &packedSize, MEM_TEMP)) return false;
    // Space is secured before _used is cut back, so a failure here keeps the payload. The 8 covers
    // the two sizes, the 1 the closing zero byte.
    if (payload > 0xFFFFFFFFul || packedSize > 0xFFFFFFFFul || !_reserve(MSG_HEADER_SIZE + 8 + packedSize + 1)) {
      MemoryManager::Free(MEM_TEMP, packed);
      return false;
    }
    _used = MSG_HEADER_SIZE;
    const bool ok = appendU32((unsigned int)payload) && appendU32((unsigned int)packedSize) &&
                    (packedSize == 0 || append(packed, packedSize));
    MemoryManager::Free(MEM_TEMP, packed);
    if (!ok) return false;
  }
  // A message of 300 bytes (0x012C) starts with 2C 01.
  _data[0] = (unsigned char)(_used & 0xFF);
  _data[1] = (unsigned char)((_used >> 8) & 0xFF);
  return true;
}

unsigned char Message::translateMsgId() {
  m_readPos = 0;
  unsigned short total = 0;
  unsigned char type = MSG_INVALID;
  if (!readU16(total) || !readU8(type)) return MSG_INVALID;
  if (_used < total || total < MSG_HEADER_SIZE) return MSG_INVALID;
  // Must precede the settings lookup, which gives null from MSG_TYPE_COUNT on and is dereferenced
  // unchecked below.
  if (type >= MSG_TYPE_COUNT) return MSG_INVALID;
  m_type = type;
  if (!*Protocol::getMessageSettings(type)) return type;
  unsigned int rawSize = 0, packedSize = 0;
  if (!readU32(rawSize) || !readU32(packedSize)) return MSG_INVALID;
  if (rawSize == 0) return type;
  // Both sizes come from the message, so they are bounded by the bytes present and by 64 MiB
  // before memory is allocated.
  if (packedSize > remaining() || rawSize > 64u * 1024u * 1024u) return MSG_INVALID;
  unsigned char* raw = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, rawSize));
  if (!raw) return MSG_INVALID;
  if (!::Data::Decompress(_data + m_readPos, packedSize, raw, rawSize) ||
      !_reserve((unsigned long)rawSize + MSG_HEADER_SIZE + 1)) {
    MemoryManager::Free(MEM_TEMP, raw);
    return MSG_INVALID;
  }
  // The inflated payload replaces the two sizes and the packed bytes, while the length in the
  // header stays that of the packed form.
  _used = MSG_HEADER_SIZE;
  const bool ok = append(raw, rawSize);
  MemoryManager::Free(MEM_TEMP, raw);
  if (!ok) return MSG_INVALID;
  m_readPos = MSG_HEADER_SIZE;
  return type;
}

Message* Message::clone(Connection* connection) const {
  Message* copy = new Message(connection);
  if (!copy) return nullptr;
  copy->m_type = m_type;
  copy->m_readPos = m_readPos;
  if (_data) {
    // Whole growth steps with room for the zero byte: 600 bytes used give (601 / 512 + 1) * 512 =
    // 1024.
    const unsigned long capacity = ((_used + 1) / MSG_GROWTH + 1) * MSG_GROWTH;
    if (!copy->_reserve(capacity)) {
      delete copy;
      return nullptr;
    }
    std::memcpy(copy->_data, _data, _used);
    copy->_data[_used] = 0;
    copy->_used = _used;
  }
  return copy;
}

void Message::setWritePos(unsigned long pos) {
  // Position pos must itself lie inside the buffer because the zero byte goes there. Moving
  // forward does not clear the bytes passed over.
  if (pos >= _capacity && !_reserve(MSG_GROWTH + MSG_GROWTH * ((pos + 1) / MSG_GROWTH))) return;
  _used = pos;
  _data[_used] = 0;
}

bool Message::appendU16(unsigned short v) {
  const unsigned char b[2] = {(unsigned char)(v & 0xFF), (unsigned char)(v >> 8)};
  return append(b, 2);
}
bool Message::appendU32(unsigned int v) {
  const unsigned char b[4] = {(unsigned char)(v & 0xFF), (unsigned char)((v >> 8) & 0xFF),
                              (unsigned char)((v >> 16) & 0xFF), (unsigned char)(v >> 24)};
  return append(b, 4);
}
bool Message::appendU64(unsigned long long v) {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = (unsigned char)((v >> (8 * i)) & 0xFF);
  return append(b, 8);
}
bool Message::appendF32(float v) {
  unsigned int u;
  // The bit pattern travels unchanged: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
  std::memcpy(&u, &v, 4);
  return appendU32(u);
}
bool Message::appendString(const char* text, unsigned long length) {
  if (length > 0xFFFF) return false;
  // Length 0 bypasses append(), so text may be null then.
  return appendU16((unsigned short)length) && (length == 0 || append(text, length));
}

bool Message::readBytes(void* out, unsigned long n) {
  // A failed read leaves the position where it was, so the caller can still try a shorter field.
  if (remaining() < n) return false;
  if (n) std::memcpy(out, _data + m_readPos, n);
  m_readPos += (unsigned int)n;
  return true;
}
bool Message::skip(unsigned long n) {
  if (remaining() < n) {
    // Unlike readBytes(), a failed skip moves to the end, so no further field can be read.
    m_readPos = (unsigned int)_used;
    return false;
  }
  m_readPos += (unsigned int)n;
  return true;
}
bool Message::readU8(unsigned char& v) {
  v = 0;
  return readBytes(&v, 1);
}
bool Message::readU16(unsigned short& v) {
  unsigned char b[2];
  v = 0;
  if (!readBytes(b, 2)) return false;
  v = (unsigned short)(b[0] | (b[1] << 8));
  return true;
}
bool Message::readU32(unsigned int& v) {
  unsigned char b[4];
  v = 0;
  if (!readBytes(b, 4)) return false;
  v = (unsigned int)b[0] | ((unsigned int)b[1] << 8) | ((unsigned int)b[2] << 16) | ((unsigned int)b[3] << 24);
  return true;
}
bool Message::readU64(unsigned long long& v) {
  unsigned char b[8];
  v = 0;
  if (!readBytes(b, 8)) return false;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
  return true;
}
bool Message::readF32(float& v) {
  unsigned int u;
  v = 0.0f;
  if (!readU32(u)) return false;
  std::memcpy(&v, &u, 4);
  return true;
}

}  // namespace net
