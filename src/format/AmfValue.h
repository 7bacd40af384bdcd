#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kadrel {

// One value of Action Message Format, as remoting calls send and answer them. Objects and ECMA
// arrays keep their members in the order they came in.
class AmfValue {
 public:
  enum class Kind {
    Undefined,
    Null,
    Boolean,
    Number,
    String,
    Object,
    EcmaArray,
    StrictArray,
    Date
  };
  struct Member;

  AmfValue() = default;
  static AmfValue null();
  static AmfValue boolean(bool value);
  static AmfValue number(double value);
  static AmfValue string(std::string value);
  // An anonymous object when className is empty, else a typed one.
  static AmfValue object(std::vector<Member> members, std::string className = {});
  static AmfValue ecmaArray(std::vector<Member> members);
  static AmfValue strictArray(std::vector<AmfValue> elements);
  // Milliseconds since 1970-01-01 UTC.
  static AmfValue date(double milliseconds);

  Kind kind() const { return kind_; }
  bool is(Kind kind) const { return kind_ == kind; }
  // Each of these is the value's own only for its kind; other kinds give false, 0 or empty.
  bool asBoolean() const { return kind_ == Kind::Boolean && boolean_; }
  double asNumber() const { return kind_ == Kind::Number || kind_ == Kind::Date ? number_ : 0; }
  const std::string& asString() const { return text_; }
  const std::string& className() const { return text_; }
  const std::vector<Member>& members() const { return members_; }
  const std::vector<AmfValue>& elements() const { return elements_; }
  // The member of that name of an object or ECMA array, or nothing.
  const AmfValue* member(std::string_view name) const;

  // The value as a script would print it: a string as it is, a number in its shortest form
  // ("42", "0.5"), "true"/"false", "null", "undefined"; objects "[object Object]", arrays their
  // elements joined by ",".
  std::string text() const;
  // Whether a script would take the value as true in a condition.
  bool truthy() const;

  bool operator==(const AmfValue& other) const;

 private:
  Kind kind_ = Kind::Undefined;
  bool boolean_ = false;
  double number_ = 0;
  // A string's text, or an object's class name.
  std::string text_;
  std::vector<Member> members_;
  std::vector<AmfValue> elements_;
};

struct AmfValue::Member {
  std::string name;
  AmfValue value;
  bool operator==(const Member& other) const = default;
};

}  // namespace kadrel
