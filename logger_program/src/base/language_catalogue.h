// The language catalogue: the program's English texts, and the translations the language file
// beside the program gives them. Texts are bytes of the Windows-1252 code page.
#ifndef ZKDLW_LANGUAGE_CATALOGUE_H
#define ZKDLW_LANGUAGE_CATALOGUE_H

#include <string>
#include <string_view>

#include "platform/win/win.h"

// The translation of a catalogue text, else the text itself. The result stays valid until the
// catalogue is read again.
const char* Translate(const char* text);

// Reads "zkdlw.lng" from the program's folder; called once at start-up.
void LoadLanguageFile();
// Forgets every translation, then reads the language file at path (a missing file leaves
// every text English).
void ReadLanguageCatalogue(const std::string& path);

// One line of the language file: "source" "translation", with escapes. False when the line
// translates nothing (a comment, a malformed line, an empty translation).
bool ParseLanguageLine(std::string_view line, std::string& source, std::string& translation);

// Translates the window's title, then the text of each of its controls that has one.
void TranslateWindowTexts(win::HWND window);

// One line of a menu table; kind 0 ends the current popup, or at the top the table.
enum MenuEntryKind { MenuEntryEnd = 0, MenuEntryPopup = 1, MenuEntryItem = 2, MenuEntrySeparator = 3, MenuEntryGrayed = 4, MenuEntryChecked = 5 };
struct MenuEntry {
    int kind;
    unsigned id;
    const char* text;
};

// Appends the table's items, translated, to the menu; popups nest at most four deep.
void BuildMenuFromTable(win::HMENU menu, const MenuEntry* table);

// A C date text ("Wed Jan  2 02:03:55 1980") with its weekday and month names translated in
// place; the text keeps its length.
std::string TranslateDateText(const std::string& text);

#endif
