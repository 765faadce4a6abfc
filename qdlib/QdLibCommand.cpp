#include "qdlib/QdLibCommand.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "qdlib/HugeInt.h"
#include "qdlib/QdLibText.h"
#include "qdlib/TailObj.h"

namespace qdlib {

namespace {

constexpr uint16_t kQueueCapacity = 100;

// One queued context: a text and room for an attached block, which ADDCTX never uses.
struct ContextItem {
  unsigned char text[256];
  void* block;
  uint32_t blockSize;
};

// The queue exists from the first ADDCTX until GETCTX takes its last item. A lock
// costs nothing here and keeps the queue whole should two threads ever call in.
std::mutex queueLock;
std::unique_ptr<TailObj> contextQueue;

std::string AddContext(std::string_view text) {
  std::lock_guard<std::mutex> guard(queueLock);
  if (!contextQueue) contextQueue = std::make_unique<TailObj>(kQueueCapacity, sizeof(ContextItem));
  if (contextQueue->IsFull()) return "error full tail";
  ContextItem item{};
  const size_t n = std::min<size_t>(text.size(), 255);
  item.text[0] = static_cast<unsigned char>(n);
  std::memcpy(item.text + 1, text.data(), n);
  contextQueue->Put(&item);
  return std::to_string(contextQueue->Count());
}

std::string GetContext() {
  std::lock_guard<std::mutex> guard(queueLock);
  if (!contextQueue) return "error no text queued";
  if (contextQueue->IsEmpty()) return "error empty tail";
  ContextItem item;
  contextQueue->Get(&item);
  std::string answer(reinterpret_cast<const char*>(item.text + 1), item.text[0]);
  std::free(item.block);
  if (contextQueue->IsEmpty()) contextQueue.reset();
  return answer;
}

// An operand refused, with as much of it as shows what it was.
std::string Refusal(HugeReading reading, std::string_view operand) {
  const std::string shown = operand.size() > 40 ? std::string(operand.substr(0, 40)) + "..." : std::string(operand);
  return (reading == HugeReading::kNotInteger ? "error not an integer: " : "error beyond 512 bits: ") + shown;
}

std::string Divide(std::string_view args, bool remainder) {
  std::string first, rest;
  SplitFirstWord(args, first, rest);
  // A quotient of some other number is no answer: operands are whole numbers that the
  // register holds, or refused.
  Huge a, b;
  if (const HugeReading r = ReadHugeDecimal(first, a); r != HugeReading::kNumber) return Refusal(r, first);
  if (const HugeReading r = ReadHugeDecimal(rest, b); r != HugeReading::kNumber) return Refusal(r, rest);
  const bool negative = HugeIsNegative(a) != HugeIsNegative(b);
  Huge q;
  if (!HugeDivide(a, b, q)) return "error division by 0";
  // -2^511 / -1 alone leaves the register: 2^511 is said, not wrapped to -2^511.
  if (!remainder && HugeIsNegative(q) != negative && !HugeIsZero(q))
    return Refusal(HugeReading::kBeyondRange, HugeToDecimal(q).substr(1));
  return HugeToDecimal(remainder ? a : q);
}

}  // namespace

std::string RunQdLibCommand(std::string_view command) {
  size_t p = command.find(' ');
  if (p == std::string_view::npos) p = command.find('(');
  std::string_view verb = command;
  std::string_view args;
  if (p != std::string_view::npos) {
    verb = command.substr(0, p);
    args = command.substr(p);
    while (!args.empty() && args.front() == ' ') args.remove_prefix(1);
  }
  const std::string word = UpcaseCyrText(verb);
  if (word == "IDIV") return Divide(args, false);
  if (word == "IMOD") return Divide(args, true);
  if (word == "GETCTX") return GetContext();
  if (word == "ADDCTX") return AddContext(args);
  // A verb the library does not have is a failure, said as every failure here is.
  if (word.empty()) return "error no command";
  return "error unknown command: " + (verb.size() > 40 ? std::string(verb.substr(0, 40)) + "..." : std::string(verb));
}

}  // namespace qdlib
