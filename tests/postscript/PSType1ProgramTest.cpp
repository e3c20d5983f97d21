// The end of a Type 1 program's encrypted part as the interpreter reads it:
// "currentfile closefile" counts only as tokens of the program itself, not
// inside a string, a comment, a procedure or the binary data a reader
// procedure takes; what the interpreter would stop on before it ends the
// part as never ended.
#include <gtest/gtest.h>

#include <string>

#include "engine/output/postscript/PSType1Program.h"

namespace {

// The decrypted text after its four random bytes: the end is the
// position after the text's "currentfile closefile" marked "^" (removed),
// or none.
void expectEnd(const std::string& label, std::string text) {
  const size_t mark = text.find('^');
  if (mark != std::string::npos) text.erase(mark, 1);
  const std::string plain = std::string("\x12\x34\x56\x78", 4) + text;
  const int64_t want = mark == std::string::npos ? -1 : (int64_t)(4 + mark);
  EXPECT_EQ(want, type1EncryptedPartEnd(type1Encrypt(plain))) << label;
}

const char kReader[] = "/RD{string currentfile exch readstring pop}executeonly def\n";

TEST(Type1ProgramEnd, FollowsTheProgramAsTheInterpreterReadsIt) {
  expectEnd("plain end", "dup /FontName get exch definefont pop\nmark currentfile closefile^\n");
  expectEnd("text after the end is not read", "mark currentfile closefile^\n(unbalanced ) } junk");
  expectEnd("a comment between the two", "currentfile % x\n closefile^\n");
  expectEnd("comment ended by a form feed", "% note\fmark currentfile closefile^\n");
  expectEnd("comment ended by a carriage return", "% note\rmark currentfile closefile^\n");
  expectEnd("only in a string", "mark (currentfile closefile)\n");
  expectEnd("only in a comment", "mark % currentfile closefile\n");
  expectEnd("only in a procedure", "mark { currentfile closefile }\n");
  expectEnd("after an escaped parenthesis", "mark (\\) currentfile closefile)\n");
  expectEnd("inside nested parentheses", "mark ((x) currentfile closefile)\n");
  expectEnd("after a line continuation", "mark (a\\\ncurrentfile closefile)\n");
  expectEnd("an escaped backslash ends nothing", "(\\\\) currentfile closefile^\n");
  expectEnd("parenthesis bytes in a hex string", "<28 29> currentfile closefile^\n");
  expectEnd("a base-85 string", "<~@:E_~> currentfile closefile^\n");
  expectEnd("a dictionary", "<< /a 1 >> pop currentfile closefile^\n");
  expectEnd("another word", "mark currentfile closefilex\n");
  expectEnd("without currentfile", "mark closefile\n");
  expectEnd("closefile redefined", "/closefile {} def mark currentfile closefile\n");
  expectEnd("currentfile redefined", "/currentfile {(x)} def mark currentfile closefile\n");
  expectEnd("an immediately evaluated name is no definition", "//closefile pop currentfile closefile^\n");
  // Binary data after a reader: never tokens, whatever bytes it holds.
  expectEnd("inside a charstring", std::string(kReader) + "/B 22 RD  currentfile closefile ND\n");
  expectEnd("parenthesis and percent in a charstring",
            std::string(kReader) + "/B 3 RD (%) ND\nmark currentfile closefile^\n");
  expectEnd("a reader of another name", "/-|{string currentfile exch readstring pop}executeonly def\n"
                                        "dup 0 4 -| )}%( |-\nmark currentfile closefile^\n");
  expectEnd("a reader redefined reads no data",
            std::string(kReader) + "/RD{pop}def /B 22 RD  currentfile closefile^ ND\n");
  expectEnd("a count past the end", std::string(kReader) + "/B 999 RD x\ncurrentfile closefile\n");
  expectEnd("a reader not followed by a space", std::string(kReader) + "/B 3 RD\n(%) ND currentfile closefile\n");
  // What the interpreter stops on.
  expectEnd("unbalanced parenthesis", ") currentfile closefile\n");
  expectEnd("unbalanced brace", "} currentfile closefile\n");
  expectEnd("a lone >", "> currentfile closefile\n");
  expectEnd("a bad hex digit", "<2g> currentfile closefile\n");
  expectEnd("a bad base-85 character", "<~ab{~> currentfile closefile\n");
  expectEnd("a binary token", "\x80 currentfile closefile\n");
  expectEnd("an open string", "(currentfile closefile\n");
  expectEnd("an open hex string", "<4142 currentfile closefile\n");
  // Names and numbers a printer cannot read (gs stops on a name of about
  // a thousand bytes, printers at 127 characters; a real beyond single
  // precision stops every interpreter).
  expectEnd("a name of 127 characters", "/" + std::string(127, 'g') + " pop currentfile closefile^\n");
  expectEnd("a name of 128 characters", "/" + std::string(128, 'g') + " pop currentfile closefile\n");
  expectEnd("an executable name of 128 characters", std::string(128, 'g') + " currentfile closefile\n");
  expectEnd("a real of 1e50", "/BlueScale 1e50 def currentfile closefile\n");
  expectEnd("a real of 1e38", "/BlueScale 1e38 def currentfile closefile^\n");
  EXPECT_EQ(-1, type1EncryptedPartEnd(""));
  EXPECT_EQ(-1, type1EncryptedPartEnd(type1Encrypt("abcd")));
  // The four random bytes are never read as program.
  EXPECT_EQ(-1, type1EncryptedPartEnd(type1Encrypt("(((( currentfile closefile\n").substr(0, 4)));
}

// The clear text's tokens: each name and number one an interpreter
// takes; strings, comments and procedures as the interpreter reads them.
TEST(Type1ProgramEnd, ClearTextHoldsOnlyWhatTheInterpreterTakes) {
  const std::string name127(127, 'g'), name128(128, 'g');
  struct Case {
    std::string text;
    bool readable;
  } cases[] = {
      {"/FontName /" + name127 + " def\n/FontBBox {0 0 800 800} readonly def\ncurrentfile eexec\n", true},
      {"/FontName /" + name128 + " def\n", false},
      {"//" + name128 + "\n", false},
      {"dup 65 /" + name128 + " put\n", false},
      {"/FontBBox {0 0 800 1e50} def\n", false},
      {"/FontBBox [0 0 800 " + std::string(50, '9') + "] def\n", false},
      {"/UniqueID 4000000000 def /X 16#ffffffff def /Y 1.5.5 def /Z 1e38 def\n", true},
      {"/X 16#1ffffffff def\n", false},
      // In a string, a comment or a hexadecimal string a long run is no
      // token; a string without its end stops the interpreter.
      {"/Notice (" + name128 + " 1e50) def % " + name128 + "\n<4142> <~" + name128 + "~>\n",
       true},
      {"/Notice (open\n", false},
      {"<< /A 1 >> [ ] { } currentfile eexec\n", true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.readable, type1ClearTextReadable(c.text)) << c.text.substr(0, 60);
}

TEST(Type1ProgramEnd, CipherRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += (char)i;
  EXPECT_EQ(all, type1Decrypt(type1Encrypt(all)));
  EXPECT_NE(all, type1Encrypt(all));
  // The first byte as the format's start key (55665) gives it.
  EXPECT_EQ('\xd9', type1Encrypt(std::string(1, '\0'))[0]);
}

}  // namespace
