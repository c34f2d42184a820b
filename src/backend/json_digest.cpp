#include "backend/json_digest.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvessa {
namespace {

using nlohmann::json;

// FNV-1a, 64 bits: a value is fed as a pre-order run of (kind, size or text) marks, which tells
// apart every two different trees.
class Fnv1a {
 public:
  void add(std::string_view bytes) {
    for (const char c : bytes) {
      state_ ^= static_cast<unsigned char>(c);
      state_ *= 0x100000001b3ULL;
    }
  }
  void add_size(std::uint8_t kind, std::size_t size) {
    char mark[1 + sizeof(std::uint64_t)];
    mark[0] = static_cast<char>(kind);
    for (std::size_t i = 0; i < sizeof(std::uint64_t); ++i) mark[1 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    add(std::string_view(mark, sizeof mark));
  }
  std::uint64_t value() const { return state_; }

 private:
  std::uint64_t state_ = 0xcbf29ce484222325ULL;
};

struct Step {
  const json* value;
  const std::string* key;  // the member's key, when the value is an object's member
};

void add_text(Fnv1a& hash, std::uint8_t kind, const std::string& text) {
  hash.add_size(kind, text.size());
  hash.add(text);
}

}  // namespace

std::size_t json_digest(const json& value) {
  Fnv1a hash;
  std::vector<Step> pending{{&value, nullptr}};
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    if (step.key != nullptr) add_text(hash, 'k', *step.key);
    const json& here = *step.value;
    // Members and items go on the stack last first, so that they come off in their order.
    if (here.is_object()) {
      hash.add_size('{', here.size());
      for (auto member = here.crbegin(); member != here.crend(); ++member) {
        pending.push_back({&member.value(), &member.key()});
      }
    } else if (here.is_array()) {
      hash.add_size('[', here.size());
      for (auto item = here.crbegin(); item != here.crend(); ++item) pending.push_back({&*item, nullptr});
    } else if (here.is_string()) {
      add_text(hash, 's', here.get_ref<const std::string&>());
    } else {
      // null, a boolean, a number or binary: their text holds no nesting.
      add_text(hash, 'v', here.dump());
    }
  }
  return static_cast<std::size_t>(hash.value());
}

}  // namespace orvessa
