// Texts with conversions ("Disk %c: is not ready.", "#%s - Orphan"), filled in by hand. A text
// from a language module is never used as a printf format: it is used only when its conversions
// are those of the built-in text it translates, and its values go in by position.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// One value for a conversion: %c takes a character, %d a number, %s a text.
struct TTextArg {
  char Kind;
  std::string Text;
  TTextArg(char c) : Kind('c'), Text(1, c) {}
  TTextArg(int Value) : Kind('d'), Text(std::to_string(Value)) {}
  TTextArg(long Value) : Kind('d'), Text(std::to_string(Value)) {}
  TTextArg(unsigned long Value) : Kind('d'), Text(std::to_string(Value)) {}
  TTextArg(long long Value) : Kind('d'), Text(std::to_string(Value)) {}
  TTextArg(unsigned Value) : Kind('d'), Text(std::to_string(Value)) {}
  TTextArg(const std::string& Value) : Kind('s'), Text(Value) {}
  TTextArg(const char* Value) : Kind('s'), Text(Value != nullptr ? Value : "") {}
};

// The conversion letters of Text in order ("cd" for "%c ... %d"); "%%" is a plain percent sign.
// False when Text holds anything else after a "%" (a width, "%n", "%x", a lone "%" at the end).
bool TextConversions(const std::string& Text, std::string& Letters);

// Translated when it has exactly the conversions of BuiltIn, else BuiltIn.
const std::string& MatchingText(const std::string& Translated, const std::string& BuiltIn);

// Pattern with its conversions replaced by Args in order and "%%" by "%". A conversion whose
// value is missing or of another kind is left empty; a pattern with conversions that are not
// "%c", "%d" or "%s" gives the pattern unchanged.
std::string FillText(const std::string& Pattern, std::initializer_list<TTextArg> Args);
