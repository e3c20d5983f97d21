// Small PDF files written in memory for benchmarks and fuzz set-ups:
// objects numbered from 1 in the order added, then a classic table.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class PdfTextWriter {
 public:
  // Adds "N 0 obj body endobj" and answers N.
  int add(const std::string& body) {
    offsets_.push_back(out_.size());
    int num = static_cast<int>(offsets_.size());
    out_ += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    return num;
  }

  // The file with object 1 as the Root; without a table a reader must rebuild.
  std::string finish(bool withTable = true) {
    std::string out = out_;
    if (!withTable) return out + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t off : offsets_) {
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
      out += line;
    }
    return out + "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
  }

 private:
  std::string out_ = "%PDF-1.4\n";
  std::vector<size_t> offsets_;
};
