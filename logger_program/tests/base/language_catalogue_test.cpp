#include "language_catalogue.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "text_format.h"

namespace {

namespace fs = std::filesystem;

TEST(LanguageLine, ParsesQuotesBlanksAndEscapes)
{
    struct Case {
        std::string line;
        bool translates;
        std::string source;
        std::string translation;
    };
    const Case cases[] = {
        {R"("Exit" "Ende")", true, "Exit", "Ende"},
        {" \t\"Exit\" \t \"Ende\"", true, "Exit", "Ende"},
        {R"("Exit""Ende")", true, "Exit", "Ende"},
        {R"("Exit" "Ende)", true, "Exit", "Ende"},  // the translation may run to the line's end
        {R"(# "Exit" "Ende")", false, "", ""},
        {R"(x "Exit" "Ende")", false, "", ""},
        {R"("Exit" x "Ende")", false, "", ""},
        {R"("Exit")", false, "", ""},
        {R"("Exit" "")", false, "", ""},
        {R"("Exit)", false, "", ""},          // source cut by the end of the line
        {"", false, "", ""},
        {R"("\101\102" "a\tb\nc\rd\\e\"f\qg")", true, "AB", "a\tb\nc\rd\\e\"fqg"},
        {R"("say \"hi\"" "x")", true, "say \"hi\"", "x"},
        {R"("x" "a\"")", true, "x", "a\""},     // an escaped quote never closes the text
        {R"("x" "\260C \265s")", true, "x", "\xB0" "C \xB5s"},  // degree and micro signs
        {R"("x" "\377")", true, "x", "\xFF"},
        {R"("x" "a\18z")", true, "x", std::string("a\001") + "8z"},  // only digits 0-7 count
        {R"("x" "a\4b")", true, "x", "a4b"},   // 4-7 do not start an octal escape
        {R"("x" "ab\)", true, "x", "ab"},      // a backslash at the end is dropped
        {R"("x" "ab\1)", true, "x", "ab"},     // so is an octal escape the end cuts short
        {R"("x" "ab\10)", true, "x", "ab"},
        {R"("x" "\10)", false, "x", ""},       // ... which may leave nothing
        {R"("a\10)", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string source = "stale", translation = "stale";
        EXPECT_EQ(ParseLanguageLine(c.line, source, translation), c.translates);
        if (c.translates) {
            EXPECT_EQ(source, c.source);
            EXPECT_EQ(translation, c.translation);
        }
    }
}

TEST(ConversionSignature, ClassifiesArgumentsByType)
{
    struct Case {
        const char* format;
        const char* signature;
    };
    const Case cases[] = {
        {"plain", ""},       {"%%", ""},          {"%d", "i"},          {"%x", "i"},
        {"%c%05d-%d", "iii"}, {"%02d:%02d", "ii"}, {"%hhd", "i"},        {"%0.1f V", "d"},
        {"%.2lf", "d"},      {"%Lf", "D"},        {"%lu logs", "l"},    {"(%ld%% free)", "l"},
        {"%lld", "L"},       {"%qd", "L"},        {"%zu", "z"},         {"%s", "s"},
        {"%ls", "S"},        {"%lc", "w"},        {"%p", "p"},          {"%*d", "ii"},
        {"%.*s", "is"},      {"%n", "!"},         {"%hn", "!"},         {"%1$d", "!"},
        {"speed %", "!"},    {"%y", "!"},         {"%Ls", "!"},         {"%-+ #0'8d", "i"},
        {"%999d", "i"},      {"%.999f", "d"},     {"%1000d", "!i"},     {"%.1000000000s", "!s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConversionSignature(c.format), c.signature) << c.format;
    EXPECT_EQ(ConversionSignature(std::string_view("%\0d", 3)), "!");
}

TEST(FormatText, GrowsToTheWholeResult)
{
    const std::string longText(5000, 'a');
    const std::string result = FormatText("%s-%d", longText.c_str(), 7);
    EXPECT_EQ(result.size(), 5002u);
    EXPECT_EQ(result.substr(4998), "aa-7");
    EXPECT_EQ(FormatText("%s", ""), "");
}

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = fs::temp_directory_path() / ("zkdlw_" + std::to_string(getpid()) + ".lng");
    }
    void TearDown() override
    {
        fs::remove(path_);
        ReadLanguageCatalogue(path_.string());  // back to English for the next test
    }
    void Load(const std::string& content)
    {
        std::ofstream(path_, std::ios::binary) << content;
        ReadLanguageCatalogue(path_.string());
    }

    fs::path path_;
};

TEST_F(CatalogueTest, FirstValidTranslationOfACatalogueTextWins)
{
    Load("# German\n"
         "\"Exit\" \"Beenden\"\n"
         "\"Exit\" \"Zweite\"\n"
         "\"Start automatic port configuration?\" \"Suche starten?\"\n"
         "\"\\101bout\" \"\\334ber\"\n"
         "\"Cancel\"\t\"Abbrechen\"\r\n"
         "\"Set A Logger\" \"Logger einstellen\"\n");
    EXPECT_STREQ(Translate("Exit"), "Beenden");
    EXPECT_STREQ(Translate("About"), "\xDC" "ber");
    EXPECT_STREQ(Translate("Cancel"), "Abbrechen");
    EXPECT_STREQ(Translate("Set A Logger"), "Logger einstellen");
    // Not in the catalogue, or differing in case or blanks: shown as they stand.
    const char* outside = "Start automatic port configuration?";
    EXPECT_EQ(Translate(outside), outside);
    EXPECT_STREQ(Translate("exit"), "exit");
    EXPECT_STREQ(Translate("Exit "), "Exit ");
    EXPECT_STREQ(Translate("Help"), "Help");
    EXPECT_EQ(Translate(nullptr), nullptr);
}

TEST_F(CatalogueTest, TranslatedFormatsMustAskForTheSameArguments)
{
    Load("\"Start Logger on COM%d\" \"Logger an %s starten\"\n"         // wrong type
         "\"Start Logger on COM%d\" \"Logger an COM%d starten\"\n"      // the first valid one
         "\"Battery: %0.1f V OK\" \"Batterie: %0.1f V %s\"\n"           // one too many
         "\"Error %d on %s\\n\" \"Fehler auf %s: %d\\n\"\n"             // order swapped
         "\"Sensor: %s\" \"Sensor: %n\"\n"                              // never allowed
         "\"Sensor: %s\" \"Sensor: %999999999s\"\n"                     // a gigabyte of blanks
         "\"   (%ld%% memory free)\" \"   (%ld%% Speicher frei)\"\n"
         "\"Transmit speed %\" \"T! %nanpoe\"\n"                        // %n where a lone '%' was
         "\"Transmit speed %\" \"Geschwindigkeit %\"\n"                 // a lone '%' is malformed too
         "\"Transmit speed %\" \"Geschwindigkeit in Prozent\"\n"        // the first without either
         "\"Exit\" \"100% fertig\"\n");                                 // '%' where none was
    EXPECT_STREQ(Translate("Start Logger on COM%d"), "Logger an COM%d starten");
    EXPECT_STREQ(Translate("Battery: %0.1f V OK"), "Battery: %0.1f V OK");
    EXPECT_STREQ(Translate("Error %d on %s\n"), "Error %d on %s\n");
    EXPECT_STREQ(Translate("Sensor: %s"), "Sensor: %s");
    EXPECT_STREQ(Translate("   (%ld%% memory free)"), "   (%ld%% Speicher frei)");
    EXPECT_STREQ(Translate("Transmit speed %"), "Geschwindigkeit in Prozent");
    EXPECT_STREQ(Translate("Exit"), "Exit");
    EXPECT_EQ(FormatText(Translate("Start Logger on COM%d"), 3), "Logger an COM3 starten");
}

TEST_F(CatalogueTest, LongLinesAreCutIntoPiecesAndAnEscapeCutThereIsDropped)
{
    // The first piece is 509 characters and ends inside "\101"; the rest ("1\"") is a line of
    // its own and means nothing.
    const std::string xs(500, 'x');
    Load("\"OK\" \"" + xs + "\\101\"\n\"Help\" \"Hilfe\"\n");
    EXPECT_EQ(std::string(Translate("OK")), xs);
    EXPECT_STREQ(Translate("Help"), "Hilfe");

    // A piece that begins like a line of its own is read as one.
    Load("\"Refresh\" \"" + std::string(509 - 11, 'y') + "\"Options\" \"Optionen\"\n");
    EXPECT_EQ(std::string(Translate("Refresh")), std::string(509 - 11, 'y'));
    EXPECT_STREQ(Translate("Options"), "Optionen");
}

TEST_F(CatalogueTest, MissingFileLeavesEveryTextEnglish)
{
    Load("\"Exit\" \"Beenden\"\n");
    ASSERT_STREQ(Translate("Exit"), "Beenden");
    ReadLanguageCatalogue((path_.string() + ".absent"));
    EXPECT_STREQ(Translate("Exit"), "Exit");
}

TEST_F(CatalogueTest, DateTextNamesAreTranslatedInPlace)
{
    const std::string date = "Wed Jan  2 02:03:55 1980\n";
    EXPECT_EQ(TranslateDateText(date), date);

    Load("\"Wed\" \"Mi\"\n\"Jan\" \"J\\344n\"\n\"Dec\" \"Dezember\"\n\"Fri\" \"Freit\"\n");
    EXPECT_EQ(TranslateDateText(date), "Mi  J\xE4n  2 02:03:55 1980\n");
    // A five-letter weekday covers the month's first letter, which is then not recognised.
    EXPECT_EQ(TranslateDateText("Fri Jan  4 10:00:00 1980\n"), "Freitan  4 10:00:00 1980\n");
    // A translation never runs past the end, and the length never changes.
    EXPECT_EQ(TranslateDateText("Thu Dec"), "Thu Dez");
    EXPECT_EQ(TranslateDateText("We"), "We");
}

}  // namespace
