/*
 * Builds the wall's web page from the door's own text. A coloured line goes through textCells,
 * which turns it into cells of one CP437 glyph and one text-mode attribute, then through
 * cellsHtml, which writes runs of equal attributes as spans of UTF-8 text, and row wraps the
 * result. An attribute becomes the class names of classesOf, for which style writes the matching
 * rules, so those two must change together. wallPageHtml puts the rows in the screen's order and
 * adds the table of top writers when asked.
 */
#include "korvali-wall/wall_page.h"

#include <array>
#include <cstdio>

#include "base/counted_string.h"
#include "door/io/colour_codes.h"
#include "door/io/outside_text.h"
#include "door/screen/ansi_interpreter.h"
#include "platform/console/cp437.h"
#include "wall/bulletin_text.h"
#include "wall/render_text.h"

namespace korvali_wall {
namespace {

constexpr std::uint8_t kDefaultAttribute = 0x07;
constexpr char kEscape = '\x1b';
constexpr std::size_t kBannerColumn = 10;  // as the door writes it inside the upper frame
constexpr std::size_t kFanaticColumn = 9;

// The sixteen colours of a PC's text mode.
constexpr std::array<std::string_view, 16> kPalette{
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// The low four bits are the text colour, the next three the background and the top bit blinking:
// 0x9E gives f14 b1 k. Background 0 gets no class, as style writes no b0 rule.
std::string classesOf(std::uint8_t attribute) {
  std::string classes = "f" + std::to_string(attribute & 0x0F);
  const int background = (attribute >> 4) & 0x07;
  if (background != 0) classes += " b" + std::to_string(background);
  if ((attribute & 0x80) != 0) classes += " k";
  return classes;
}

// Cells as runs of spans, one per attribute.
std::string cellsHtml(std::span<const Cell> cells) {
  std::string out;
  std::size_t i = 0;
  while (i < cells.size()) {
    // Taken from the run's first cell, so the inner loop moves on by at least one cell and the
    // outer one comes to an end.
    const std::uint8_t attribute = cells[i].attribute;
    std::string text;
    for (; i < cells.size() && cells[i].attribute == attribute; ++i) {
      platform::console::appendCp437AsUtf8(text, static_cast<std::uint8_t>(cells[i].glyph));
    }
    // The text of liners and names reaches the page through this line, which is where it is
    // escaped.
    out += "<span class=\"" + classesOf(attribute) + "\">" + escapeHtml(text) + "</span>";
  }
  return out;
}

std::vector<Cell> plainCells(std::string_view cp437) {
  std::vector<Cell> cells;
  for (char c : cp437) cells.push_back(Cell{c, kDefaultAttribute});
  return cells;
}

// body goes in unescaped, so it must be finished HTML, as cellsHtml returns it.
std::string row(std::string_view kind, std::string_view body) {
  return "<div class=\"row " + std::string(kind) + "\">" + std::string(body) + "</div>\n";
}

// The upper frame's middle row with the banner written over it at its
// column; on a narrow screen only the banner shows.
std::string bannerRow() {
  std::vector<Cell> middle = plainCells(wall::frameMiddle());
  const std::vector<Cell> banner = textCells(wall::bannerText());
  const std::size_t start = kBannerColumn - 1;
  // Keeps the frame's last cell, its right edge, even under a long banner. With a frame of 78
  // cells and a banner of 60, start is 9 and end 69, which gives 9 + 60 + 9 cells; a banner of 80
  // is cut at end 77. The frame must have at least 10 cells, or end - start would wrap.
  const std::size_t end = std::min(middle.size() - 1, start + banner.size());
  const std::span<const Cell> all(middle);
  return row("head", "<span class=\"edge\">" + cellsHtml(all.subspan(0, start)) + "</span>" +
                         cellsHtml(std::span<const Cell>(banner).first(end - start)) +
                         "<span class=\"edge\">" + cellsHtml(all.subspan(end)) + "</span>");
}

std::string fanaticRow(const WallPage& page) {
  wall::FanaticPick pick;
  for (const wall::UserTally& t : page.tally) pick.consider(t);
  // Eight blanks bring the line to column 9; being an edge, they vanish on a narrow screen.
  const std::vector<Cell> indent = plainCells(std::string(kFanaticColumn - 1, ' '));
  return row("fanatic",
             "<span class=\"edge\">" + cellsHtml(indent) + "</span>" +
                 cellsHtml(textCells(wall::fanaticLine(pick.name(), pick.count(), page.settings))));
}

std::string topWritersTable(const WallPage& page) {
  wall::BulletinRanking ranking;
  for (const wall::UserTally& t : page.tally) ranking.insert(t);
  std::string rows;
  for (std::size_t rank = 1; rank <= wall::kRankedSlots; ++rank) {
    const wall::UserTally& t = ranking.slot(rank);
    if (t.name.size() == 0 && t.count == 0) continue;  // an empty slot
    rows += "<tr><td>" + std::to_string(rank) + "</td><td>" +
            cellsHtml(textCells(door::io::harmlessText(t.name.view()))) + "</td><td>" +
            std::to_string(t.count) + "</td></tr>\n";
  }
  // Without a single writer the heading and the empty table are left out.
  if (rows.empty()) return {};
  return "<section class=\"top\">\n<h2>Top wall writers</h2>\n<table>\n"
         "<thead><tr><th>#</th><th>Writer</th><th>Liners</th></tr></thead>\n<tbody>\n" +
         rows + "</tbody>\n</table>\n</section>\n";
}

std::string style() {
  std::string css =
      ":root{color-scheme:dark}\n"
      "html{background:#000;color:#aaa}\n"
      "body{margin:0;padding:1rem .5rem;"
      "font:16px/1.2 \"DejaVu Sans Mono\",\"Liberation Mono\",Menlo,Consolas,monospace}\n"
      "main{width:max-content;max-width:100%;margin:0 auto}\n"
      ".row{white-space:pre;min-height:1.2em}\n"
      ".gap{height:1.2em}\n"
      ".k{animation:k 1.07s step-end infinite}\n"
      "@keyframes k{50%{color:transparent}}\n"
      "@media (prefers-reduced-motion:reduce){.k{animation:none}}\n"
      "h2{font-size:1em;font-weight:normal;color:#fff;margin:1.5em 0 .5em}\n"
      "table{border-collapse:collapse}\n"
      "th,td{padding:.1em .8em .1em 0;text-align:left;vertical-align:top}\n"
      "th{color:#55ffff;font-weight:normal}\n"
      "td:first-child,td:last-child{color:#55ffff;text-align:right}\n"
      "td:nth-child(2){overflow-wrap:anywhere}\n"
      // A phone: the lines wrap instead of running off the side, the frame
      // becomes a border.
      "@media (max-width:50em){\n"
      "body{font-size:15px}\n"
      "main{width:auto}\n"
      ".row{white-space:pre-wrap;overflow-wrap:anywhere}\n"
      ".frame,.edge{display:none}\n"
      ".head{border:1px solid #aaa;padding:.3em .5em;margin-bottom:.6em}\n"
      ".liner{margin-bottom:.4em}\n"
      "}\n";
  // One text colour per palette entry and, for 1 to 7, a background: index 1 gives .f1 and .b1 in
  // #0000aa, index 8 only .f8.
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    css += ".f" + std::to_string(i) + "{color:" + std::string(kPalette[i]) + "}";
    if (i < 8 && i > 0)
      css += ".b" + std::to_string(i) + "{background:" + std::string(kPalette[i]) + "}";
    css += "\n";
  }
  return css;
}

}  // namespace

std::vector<Cell> textCells(std::string_view doorText) {
  base::Text text(doorText);
  door::io::ColourContext context;
  // On, so that the colour codes come out as escape sequences, which the loop below reads back
  // into attributes.
  context.ansiEnabled = true;
  door::io::translateColourCodes(text, context);
  const std::string_view t = text.view();
  std::vector<Cell> cells;
  std::uint8_t attribute = kDefaultAttribute;
  door::screen::SgrModes modes;
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] != kEscape) {
      cells.push_back(Cell{t[i++], attribute});
      continue;
    }
    ++i;
    // An ESC without [ is dropped alone, and the character after it is looked at afresh on the
    // next round.
    if (i >= t.size() || t[i] != '[') continue;
    // A control sequence: parameters up to the final byte.
    std::vector<int> parameters{0};
    std::size_t j = i + 1;
    for (; j < t.size(); ++j) {
      const char c = t[j];
      if (c >= '0' && c <= '9') {
        // Capped at 9999, so a long run of digits cannot overflow int.
        parameters.back() = std::min(parameters.back() * 10 + (c - '0'), 9999);
      } else if (c == ';') {
        parameters.push_back(0);
      } else if (c >= 0x40 && c <= 0x7E) {
        break;
      }
    }
    // ESC[1;33m arrives here as 1 and 33, applied in that order, and ESC[m as the single 0 the
    // list starts with. Sequences with another final byte leave no trace in the cells.
    if (j < t.size() && t[j] == 'm') {
      for (int p : parameters) attribute = door::screen::applySgrParameter(attribute, modes, p);
    }
    // Goes past the final byte. If the text ended inside the sequence, j is t.size() and the loop
    // ends, so the unfinished rest is dropped.
    i = j + 1;
  }
  return cells;
}

// Works byte by byte, since the five characters are ASCII and UTF-8 uses no ASCII byte inside a
// longer character. Quotes are replaced too, so the result also fits in a quoted attribute.
std::string escapeHtml(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

std::string wallPageHtml(const WallPage& page) {
  std::string body;
  body += row("frame", cellsHtml(plainCells(wall::frameTop())));
  body += bannerRow();
  body += row("frame", cellsHtml(plainCells(wall::frameBottom())));
  body += "<div class=\"gap\"></div>\n";
  for (const wall::WallRecord& r : page.liners) {
    body += row("liner", cellsHtml(textCells(wall::wallLine(r, page.settings))));
  }
  body += "<div class=\"gap\"></div>\n";
  body += fanaticRow(page);

  std::string html =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      // Nothing but the page's own style may load or run, whatever a
      // liner holds.
      "<meta http-equiv=\"Content-Security-Policy\" "
      "content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<meta name=\"referrer\" content=\"no-referrer\">\n"
      "<meta name=\"generator\" content=\"korvali-wall " KORVALI_VERSION
      "\">\n"
      "<title>The wall</title>\n"
      "<style>\n" +
      style() + "</style>\n</head>\n<body>\n<main>\n<div class=\"screen\">\n" + body + "</div>\n";
  // Comes after the closing tag of the screen, so the table stands below the wall but still inside
  // main.
  if (page.topWriters) html += topWritersTable(page);
  html += "</main>\n</body>\n</html>\n";
  return html;
}

}  // namespace korvali_wall
