#include "format/Xml.h"

#include <pugixml.hpp>
#include <sstream>

namespace kadrel {

XmlRecord::XmlRecord() : document_(std::make_unique<pugi::xml_document>()) {}
XmlRecord::XmlRecord(XmlRecord&&) noexcept = default;
XmlRecord& XmlRecord::operator=(XmlRecord&&) noexcept = default;
XmlRecord::~XmlRecord() = default;

XmlRecord::XmlRecord(const XmlRecord& other) : XmlRecord() {
  document_->reset(*other.document_);
}

XmlRecord& XmlRecord::operator=(const XmlRecord& other) {
  if (this != &other) document_->reset(*other.document_);
  return *this;
}

Result<XmlRecord> XmlRecord::parse(std::string_view text) {
  XmlRecord record;
  const auto result = record.document_->load_buffer(text.data(), text.size(), pugi::parse_default,
                                                    pugi::encoding_utf8);
  if (!result) {
    return Status::failure(std::string("not XML: ") + result.description() + " at byte " +
                           std::to_string(result.offset));
  }
  if (!record.document_->document_element()) return Status::failure("not XML: no root element");
  return record;
}

std::string XmlRecord::rootName() const {
  return document_->document_element().name();
}

pugi::xml_node XmlRecord::find(std::string_view path) const {
  pugi::xml_node node = document_->document_element();
  std::size_t start = 0;
  while (node && start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto name = std::string(path.substr(start, slash - start));
    node = node.child(name.c_str());
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return node;
}

bool XmlRecord::has(std::string_view path) const {
  return static_cast<bool>(find(path));
}

std::string XmlRecord::value(std::string_view path) const {
  return find(path).text().get();
}

void XmlRecord::setValue(std::string_view path, std::string_view text) {
  pugi::xml_node node = document_->document_element();
  std::size_t start = 0;
  for (;;) {
    const auto slash = path.find('/', start);
    const auto name = std::string(path.substr(start, slash - start));
    pugi::xml_node child = node.child(name.c_str());
    node = child ? child : node.append_child(name.c_str());
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  node.text().set(std::string(text).c_str());
}

std::string XmlRecord::toString() const {
  std::ostringstream out;
  document_->save(out, "  ", pugi::format_indent | pugi::format_no_declaration,
                  pugi::encoding_utf8);
  return out.str();
}

}  // namespace kadrel
