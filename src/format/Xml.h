#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "format/Result.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace kadrel {

// A parsed XML document (settings, descriptors). Values are looked up by element name among the
// children of the root (or of a child of the root: "youtube/username"); unknown elements are
// kept and written back. Copies are deep.
class XmlRecord {
 public:
  // The record, or why the text is not well-formed XML with a root element (and where).
  static Result<XmlRecord> parse(std::string_view text);

  XmlRecord(const XmlRecord& other);
  XmlRecord& operator=(const XmlRecord& other);
  XmlRecord(XmlRecord&&) noexcept;
  XmlRecord& operator=(XmlRecord&&) noexcept;
  ~XmlRecord();

  std::string rootName() const;
  bool has(std::string_view path) const;
  // The text of the element at path ("captureEvery", "uploadinfo/url"); empty when absent.
  std::string value(std::string_view path) const;
  // Sets the text of the element at path, creating missing elements at the end.
  void setValue(std::string_view path, std::string_view text);

  // One element per line, two blanks per level, no declaration.
  std::string toString() const;

 private:
  XmlRecord();
  pugi::xml_node find(std::string_view path) const;

  std::unique_ptr<pugi::xml_document> document_;
};

}  // namespace kadrel
