#pragma once

#include <cstdint>

// The type markers of AMF0 and of the AMF3 values an AMF0 stream can switch to: the one table
// for remoting and for FLV metadata alike.
namespace kadrel::amf0 {
inline constexpr std::uint8_t kNumber = 0x00, kBoolean = 0x01, kString = 0x02, kObject = 0x03,
                              kNull = 0x05, kUndefined = 0x06, kReference = 0x07, kEcmaArray = 0x08,
                              kObjectEnd = 0x09, kStrictArray = 0x0A, kDate = 0x0B,
                              kLongString = 0x0C, kUnsupported = 0x0D, kXmlDocument = 0x0F,
                              kTypedObject = 0x10, kAvmPlus = 0x11;
}  // namespace kadrel::amf0

namespace kadrel::amf3 {
inline constexpr std::uint8_t kUndefined = 0x00, kNull = 0x01, kFalse = 0x02, kTrue = 0x03,
                              kInteger = 0x04, kDouble = 0x05, kString = 0x06, kXmlDocument = 0x07,
                              kDate = 0x08, kArray = 0x09, kObject = 0x0A, kXml = 0x0B,
                              kByteArray = 0x0C;
}  // namespace kadrel::amf3
