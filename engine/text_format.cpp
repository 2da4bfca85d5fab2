#include "text_format.h"

#include <vector>

namespace {

bool IsConversion(char c) { return c == 'c' || c == 'd' || c == 's'; }

}  // namespace

bool TextConversions(const std::string& Text, std::string& Letters) {
  Letters.clear();
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '%') continue;
    if (i + 1 >= Text.size()) return false;
    const char Next = Text[++i];
    if (Next == '%') continue;
    if (!IsConversion(Next)) return false;
    Letters.push_back(Next);
  }
  return true;
}

const std::string& MatchingText(const std::string& Translated, const std::string& BuiltIn) {
  std::string Theirs, Ours;
  if (!TextConversions(Translated, Theirs) || !TextConversions(BuiltIn, Ours) || Theirs != Ours) return BuiltIn;
  return Translated;
}

std::string FillText(const std::string& Pattern, std::initializer_list<TTextArg> Args) {
  std::string Letters;
  if (!TextConversions(Pattern, Letters)) return Pattern;
  const std::vector<TTextArg> Values(Args);
  std::string Out;
  Out.reserve(Pattern.size());
  size_t Next = 0;
  for (size_t i = 0; i < Pattern.size(); ++i) {
    if (Pattern[i] != '%') {
      Out.push_back(Pattern[i]);
      continue;
    }
    const char Kind = Pattern[++i];
    if (Kind == '%') {
      Out.push_back('%');
      continue;
    }
    if (Next < Values.size() && Values[Next].Kind == Kind) Out += Values[Next].Text;
    ++Next;
  }
  return Out;
}
