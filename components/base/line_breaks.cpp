/*
 * Copies the text byte by byte, writing one LF per line break, so "\n\r\n" gives two LFs.
 */
#include "line_breaks.h"

std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    out += '\n';
    const char partner = c == '\r' ? '\n' : '\r';
    if (i + 1 < text.size() && text[i + 1] == partner) ++i;  // a CR LF or LF CR pair
  }
  return out;
}
