// One network message: a growable byte buffer holding a 3-byte header (total
// length, type) and the payload its type lays out, little-endian throughout.
#pragma once

#include "common/LazyBuffer.h"

namespace net {

class Connection;

// Message types on the wire.
enum e_MsgType : unsigned char {
  MSG_PROTOCOL_INIT = 0,
  MSG_UPDATE = 1,
  MSG_PEER_CONNECT = 2,
  MSG_REGISTER_CLIENT = 3,
  MSG_CLIENT_STATE = 4,
  MSG_HEARTBEAT = 5,
  MSG_EVENT = 6,
  MSG_OBJ_CREATE = 7,
  MSG_OBJ_DESTROY = 8,
  MSG_OBJ_EVENT = 9,
  MSG_OBJ_HIER = 10,
  MSG_OBJ_SYNC = 11,
  MSG_OBJ_SYNC_CLIENT = 12,
  MSG_OBJ_DELTA = 13,
  MSG_TYPE_COUNT = 14,
  MSG_INVALID = 255
};

// Bytes of the header and the growth step of every message.
enum : unsigned int { MSG_HEADER_SIZE = 3, MSG_GROWTH = 512 };

class Message : public LazyBuffer<unsigned char, 9> {
  HX_MEMORY_CATEGORY(MEM_TEMP)
public:
  // An empty message bound to the connection (null allowed): type 255, read
  // position 0, no storage yet.
  explicit Message(Connection* connection = nullptr);
  ~Message() override {}

  // Starts building: type set, content and read position reset, header
  // 0xFFFF and type appended (3 bytes). False when the buffer cannot grow.
  bool begin(unsigned char type);
  // Closes the message: compresses the payload when the type asks for it and
  // stores the low 16 bits of the length at offset 0. False when compression
  // or growth fails (the message is then unchanged).
  bool end();
  // Validates a received message and prepares its payload for reading: the
  // type, or 255 when it must be dropped (shorter than stated, or a
  // compressed payload that does not inflate).
  unsigned char translateMsgId();
  // A copy bound to another connection (object from category 1), with the
  // same type, read position and bytes; null when memory runs out.
  Message* clone(Connection* connection) const;

  unsigned long getWritePos() const { return _used; }
  // Sets the used length (grows first when pos reaches the capacity; left as
  // it was when that growth fails). Serves to drop bytes written after a
  // remembered position.
  void setWritePos(unsigned long pos);

  unsigned int getReadPos() const { return m_readPos; }
  void setReadPos(unsigned int pos) { m_readPos = pos; }
  unsigned char getType() const { return m_type; }
  Connection* getConnection() const { return m_connection; }
  void setConnection(Connection* connection) { m_connection = connection; }

  // Typed little-endian appends; false when the buffer cannot grow.
  bool appendU8(unsigned char v) { return append(&v, 1); }
  bool appendU16(unsigned short v);
  bool appendU32(unsigned int v);
  bool appendU64(unsigned long long v);
  bool appendF32(float v);
  // Length (u16) and bytes; false when longer than 65535 bytes.
  bool appendString(const char* text, unsigned long length);

  // Typed little-endian reads at the read position; false (nothing read,
  // value zeroed) when fewer bytes remain than the field needs.
  bool readU8(unsigned char& v);
  bool readU16(unsigned short& v);
  bool readU32(unsigned int& v);
  bool readU64(unsigned long long& v);
  bool readF32(float& v);
  // Reads n raw bytes; false when fewer remain.
  bool readBytes(void* out, unsigned long n);
  // Skips n bytes (clamped at the end); false when fewer remain.
  bool skip(unsigned long n);
  unsigned long remaining() const { return m_readPos < _used ? _used - m_readPos : 0; }

private:
  bool _reserve(unsigned long capacity);

  unsigned int m_readPos;
  unsigned char m_type;
  Connection* m_connection;
};

}  // namespace net
