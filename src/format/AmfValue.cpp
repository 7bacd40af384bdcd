#include "format/AmfValue.h"

#include <charconv>
#include <cmath>

namespace kadrel {

AmfValue AmfValue::null() {
  AmfValue value;
  value.kind_ = Kind::Null;
  return value;
}

AmfValue AmfValue::boolean(bool flag) {
  AmfValue value;
  value.kind_ = Kind::Boolean;
  value.boolean_ = flag;
  return value;
}

AmfValue AmfValue::number(double number) {
  AmfValue value;
  value.kind_ = Kind::Number;
  value.number_ = number;
  return value;
}

AmfValue AmfValue::string(std::string text) {
  AmfValue value;
  value.kind_ = Kind::String;
  value.text_ = std::move(text);
  return value;
}

AmfValue AmfValue::object(std::vector<Member> members, std::string className) {
  AmfValue value;
  value.kind_ = Kind::Object;
  value.members_ = std::move(members);
  value.text_ = std::move(className);
  return value;
}

AmfValue AmfValue::ecmaArray(std::vector<Member> members) {
  AmfValue value;
  value.kind_ = Kind::EcmaArray;
  value.members_ = std::move(members);
  return value;
}

AmfValue AmfValue::strictArray(std::vector<AmfValue> elements) {
  AmfValue value;
  value.kind_ = Kind::StrictArray;
  value.elements_ = std::move(elements);
  return value;
}

AmfValue AmfValue::date(double milliseconds) {
  AmfValue value;
  value.kind_ = Kind::Date;
  value.number_ = milliseconds;
  return value;
}

const AmfValue* AmfValue::member(std::string_view name) const {
  for (const Member& member : members_) {
    if (member.name == name) return &member.value;
  }
  return nullptr;
}

namespace {

std::string numberText(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
  return std::string(buffer, end);
}

}  // namespace

std::string AmfValue::text() const {
  switch (kind_) {
    case Kind::Undefined:
      return "undefined";
    case Kind::Null:
      return "null";
    case Kind::Boolean:
      return boolean_ ? "true" : "false";
    case Kind::Number:
    case Kind::Date:
      return numberText(number_);
    case Kind::String:
      return text_;
    case Kind::Object:
    case Kind::EcmaArray:
      return "[object Object]";
    case Kind::StrictArray: {
      std::string joined;
      for (std::size_t i = 0; i < elements_.size(); ++i) {
        if (i) joined += ',';
        const AmfValue& element = elements_[i];
        if (!element.is(Kind::Null) && !element.is(Kind::Undefined)) joined += element.text();
      }
      return joined;
    }
  }
  return {};
}

bool AmfValue::truthy() const {
  switch (kind_) {
    case Kind::Undefined:
    case Kind::Null:
      return false;
    case Kind::Boolean:
      return boolean_;
    case Kind::Number:
      return number_ != 0 && !std::isnan(number_);
    case Kind::String:
      return !text_.empty();
    default:
      return true;
  }
}

bool AmfValue::operator==(const AmfValue& other) const {
  return kind_ == other.kind_ && boolean_ == other.boolean_ &&
         (number_ == other.number_ || (std::isnan(number_) && std::isnan(other.number_))) &&
         text_ == other.text_ && members_ == other.members_ && elements_ == other.elements_;
}

}  // namespace kadrel
