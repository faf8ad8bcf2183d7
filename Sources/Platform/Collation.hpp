#pragma once
// Ordering texts for people the same way in every process locale (the test command runs
// under C.UTF-8, where the default collation puts "Zeta" before "alpha").
#include <string>
#include <string_view>

namespace Platform::Collation {

// A key that orders texts case-insensitively by the root (locale-independent) collation:
// letters of any case compare equal, accents still count. Compare keys with < or ==; texts
// whose keys are equal count as equal (keep them in their order with a stable sort).
std::string caseInsensitiveKey(std::string_view text);

}  // namespace Platform::Collation
