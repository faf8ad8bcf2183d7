/*
 * Each box owns one heap value from construction on; assignment changes that value in place, so
 * references from get() still refer to the box's own value afterwards.
 */
#include "Platform/JsonBox.hpp"

#include <nlohmann/json.hpp>

namespace Platform::Json {

Box::Box() : value_(std::make_unique<Value>()) {}
Box::Box(const Value& value) : value_(std::make_unique<Value>(value)) {}
Box::Box(Value&& value) : value_(std::make_unique<Value>(std::move(value))) {}
Box::Box(const Box& other) : value_(std::make_unique<Value>(*other.value_)) {}
// Swapping in a fresh null keeps the source's pointer usable by get() and copying.
Box::Box(Box&& other) noexcept : value_(std::make_unique<Value>()) { value_.swap(other.value_); }

Box& Box::operator=(const Box& other) {
    if (this != &other) *value_ = *other.value_;
    return *this;
}

Box& Box::operator=(Box&& other) noexcept {
    if (this != &other) std::swap(*value_, *other.value_);
    return *this;
}

Box::~Box() = default;

bool operator==(const Box& a, const Box& b) { return *a.value_ == *b.value_; }

}  // namespace Platform::Json
