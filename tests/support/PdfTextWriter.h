// Small PDF files written in memory for benchmarks and fuzz set-ups:
// objects numbered from 1 in the order added, then a classic table (a
// cross-reference stream once an object stream was added).
#pragma once

#include <cstdint>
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

  // The next number add or addObjectStream gives.
  int nextNumber() const { return static_cast<int>(offsets_.size()) + 1; }

  // One object stream (not filtered) holding bodies as objects numbered
  // from nextNumber() on, followed by the stream itself; answers the first
  // number.
  int addObjectStream(const std::vector<std::string>& bodies) {
    const int first = nextNumber();
    const int self = first + static_cast<int>(bodies.size());
    std::string head, data;
    for (size_t i = 0; i < bodies.size(); ++i) {
      head += std::to_string(first + static_cast<int>(i)) + " " + std::to_string(data.size()) + " ";
      data += bodies[i] + "\n";
      offsets_.push_back(0);
      compressed_.push_back({first + static_cast<int>(i), self, static_cast<int>(i)});
    }
    head += "\n";
    add("<< /Type /ObjStm /N " + std::to_string(bodies.size()) + " /First " + std::to_string(head.size()) +
        " /Length " + std::to_string(head.size() + data.size()) + " >>\nstream\n" + head + data + "\nendstream");
    return first;
  }

  // The file with object 1 as the Root; without a table a reader must rebuild.
  std::string finish(bool withTable = true) {
    std::string out = out_;
    if (!withTable) return out + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    if (!compressed_.empty()) return out + xrefStream(out.size());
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
  struct Compressed {
    int num, stream, index;
  };

  // A cross-reference stream at offset at (W 1 4 2, not filtered).
  std::string xrefStream(size_t at) const {
    const int self = nextNumber();
    std::vector<std::string> rows((size_t)self + 1);
    auto row = [](int type, uint32_t field2, int field3) {
      std::string r(7, '\0');
      r[0] = static_cast<char>(type);
      for (int b = 0; b < 4; ++b) r[1 + b] = static_cast<char>(field2 >> (24 - 8 * b));
      r[5] = static_cast<char>(field3 >> 8);
      r[6] = static_cast<char>(field3);
      return r;
    };
    rows[0] = row(0, 0, 65535);
    for (size_t i = 0; i < offsets_.size(); ++i) rows[i + 1] = row(1, static_cast<uint32_t>(offsets_[i]), 0);
    for (const Compressed& c : compressed_) rows[(size_t)c.num] = row(2, static_cast<uint32_t>(c.stream), c.index);
    rows[(size_t)self] = row(1, static_cast<uint32_t>(at), 0);
    std::string data;
    for (const std::string& r : rows) data += r;
    return std::to_string(self) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(self + 1) +
           " /W [1 4 2] /Root 1 0 R /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  }

  std::string out_ = "%PDF-1.4\n";
  std::vector<size_t> offsets_;
  std::vector<Compressed> compressed_;
};

// A one-page file whose annotations all sit in one object stream: catalog
// 1, pages 2, page 3 (the media box given as its array's numbers) with
// its content stream 4, the extra objects from 5 on, then the annotations
// and their stream.
inline std::string onePageWithAnnotsInObjectStream(const std::string& mediaBox, const std::string& content,
                                                   const std::vector<std::string>& extras,
                                                   const std::vector<std::string>& annots) {
  PdfTextWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
  const int first = 5 + static_cast<int>(extras.size());
  std::string refs;
  for (size_t i = 0; i < annots.size(); ++i) refs += std::to_string(first + static_cast<int>(i)) + " 0 R ";
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Contents 4 0 R /Annots [" + refs + "] >>");
  w.add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  for (const std::string& e : extras) w.add(e);
  w.addObjectStream(annots);
  return w.finish();
}
