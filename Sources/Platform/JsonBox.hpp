#pragma once
// A JSON value held by value in a header that cannot include nlohmann-json: copies are
// deep and independent, and two boxes are equal when their values are.
#include "Platform/Export.hpp"
#include "Platform/Json.hpp"

#include <memory>

ORVO_EXPORT_BEGIN

namespace Platform::Json {

class Box {
public:
    Box();  // null
    Box(const Value& value);
    Box(Value&& value);
    Box(const Box& other);
    Box(Box&& other) noexcept;
    Box& operator=(const Box& other);
    Box& operator=(Box&& other) noexcept;
    ~Box();

    const Value& get() const { return *value_; }
    Value& get() { return *value_; }
    const Value& operator*() const { return *value_; }
    Value& operator*() { return *value_; }
    const Value* operator->() const { return value_.get(); }
    Value* operator->() { return value_.get(); }

    friend ORVO_EXPORT bool operator==(const Box& a, const Box& b);

private:
    // Never null: a moved-from box holds null again.
    std::unique_ptr<Value> value_;
};

}  // namespace Platform::Json

ORVO_EXPORT_END
