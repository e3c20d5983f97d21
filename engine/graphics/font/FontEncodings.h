#pragma once
// The 256-name encodings of simple fonts; null where a code has no name.

extern const char* const standardEncodingNames[256];
extern const char* const macRomanEncodingNames[256];
extern const char* const winAnsiEncodingNames[256];
extern const char* const macExpertEncodingNames[256];
// Built-in encodings of the Symbol and ZapfDingbats fonts.
extern const char* const symbolEncodingNames[256];
extern const char* const zapfDingbatsEncodingNames[256];
