// The build installed as a person installs it, into a prefix of its own: the programs under bin,
// the library with its header and pkg-config file for a program that uses it, and for each
// program a desktop entry and icon that a desktop's menu finds. Each program starts from its
// entry as the menu starts it, with nothing of the build tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Before GLib, whose TRUE and FALSE are macros.
#include "platform/process/process.h"
#include "platform/win/wx/testing/program_window.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path BuildTree = BUILD_DIR;

struct Outcome {
    bool succeeded = false;
    std::string output;  // standard output and then standard error
};

// Runs a program to its end (no shell), with NAME=value entries added to the environment.
Outcome RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {})
{
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    gchar** variables = g_get_environ();
    for (const std::string& entry : environment) {
        const std::size_t equals = entry.find('=');
        variables = g_environ_setenv(variables, entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, TRUE);
    }
    gchar* out = nullptr;
    gchar* err = nullptr;
    int status = 0;
    GError* error = nullptr;
    Outcome outcome;
    if (g_spawn_sync(nullptr, arguments.data(), variables, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status,
                     &error)) {
        outcome.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        outcome.output = std::string(out) + err;
    } else {
        outcome.output = error->message;
        g_error_free(error);
    }
    g_free(out);
    g_free(err);
    g_strfreev(variables);
    return outcome;
}

// The build installed into a fresh prefix of the given name, with a home folder beside it, both
// removed at the end.
class InstalledBuild {
public:
    explicit InstalledBuild(const std::string& prefixName)
    {
        std::string pattern = fs::temp_directory_path() / "kalv_install_XXXXXX";
        root_ = mkdtemp(pattern.data());
        prefix_ = root_ / prefixName;
        fs::create_directories(Home());
        install_ = RunToEnd({CMAKE, "--install", BuildTree, "--prefix", prefix_});
    }
    ~InstalledBuild() { fs::remove_all(root_); }

    const fs::path& Prefix() const { return prefix_; }
    fs::path Home() const { return root_ / "home"; }
    const Outcome& Install() const { return install_; }

private:
    fs::path root_;
    fs::path prefix_;
    Outcome install_;
};

class Installed : public testing::Test {
protected:
    void SetUp() override
    {
        build_.emplace(PrefixName());
        ASSERT_TRUE(build_->Install().succeeded) << build_->Install().output;
    }
    virtual std::string PrefixName() const { return "prefix"; }

    fs::path Prefix() const { return build_->Prefix(); }
    fs::path Home() const { return build_->Home(); }

private:
    std::optional<InstalledBuild> build_;
};

// A prefix whose path a desktop entry's Exec line has to quote and escape.
class InstalledUnderAnOddName : public Installed {
protected:
    std::string PrefixName() const override { return "my programs $HOME `x` \"y\""; }
};

struct Program {
    const char* file;
    const char* title;  // of its main window
};

const Program Programs[] = {
    {"kalveror", "Kalvero-R Communications"},
    {"zkdlw", "Z-Kel Datalogger Communications"},
    {"zkdlw-calibration", "Z-KEL CALIB  - Calibration and Scaling of Logger"},
    {"zkdlw-service", "Z-Kel-Quor Dataloggers Communications"},
};

fs::path Entry(const fs::path& prefix, const Program& program)
{
    return prefix / DATADIR / "applications" / (std::string(program.file) + ".desktop");
}

// A key of the entry with the entry's escapes undone; empty when the entry or key is missing.
std::string KeyOf(const fs::path& entry, const char* key)
{
    std::unique_ptr<GKeyFile, void (*)(GKeyFile*)> file(g_key_file_new(), g_key_file_free);
    gchar* value = g_key_file_load_from_file(file.get(), entry.c_str(), G_KEY_FILE_NONE, nullptr)
                       ? g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, key, nullptr)
                       : nullptr;
    const std::string text = value ? value : "";
    g_free(value);
    return text;
}

// The argument vector a menu starts from the entry's Exec line (which has no field codes), split
// as GLib's desktop support splits it.
std::vector<std::string> ExecOf(const fs::path& entry)
{
    gchar** argv = nullptr;
    std::vector<std::string> arguments;
    if (g_shell_parse_argv(KeyOf(entry, G_KEY_FILE_DESKTOP_KEY_EXEC).c_str(), nullptr, &argv, nullptr))
        arguments.assign(argv, argv + g_strv_length(argv));
    g_strfreev(argv);
    return arguments;
}

// Every file below the folder, by its path inside it.
std::set<std::string> FilesBelow(const fs::path& folder)
{
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

TEST_F(Installed, LaysOutWhatAPersonAndAProgramUsingTheLibraryNeedAndNothingElse)
{
    const std::string icons = std::string(DATADIR) + "/icons/hicolor/";
    std::set<std::string> expected = {
        std::string(LIBDIR) + "/libkalv.so",
        std::string(LIBDIR) + "/pkgconfig/libkalv.pc",
        std::string(INCLUDEDIR) + "/libkalv.h",
        icons + "16x16/apps/kalveror.png",
        icons + "32x32/apps/zkdlw.png",
    };
    for (const Program& program : Programs) {
        expected.insert(std::string(BINDIR) + "/" + program.file);
        expected.insert(fs::relative(Entry(Prefix(), program), Prefix()).string());
    }
    EXPECT_EQ(FilesBelow(Prefix()), expected);
}

// A desktop's menu lists an entry that is valid, starts the installed program and shows an icon
// that its icon theme finds under the prefix, in the folder of the icon's own size.
TEST_F(InstalledUnderAnOddName, EachProgramHasAValidDesktopEntryWithItsIcon)
{
    GtkIconTheme* theme = gtk_icon_theme_new();
    const std::string searchPath[] = {Prefix() / DATADIR / "icons", "/usr/share/icons"};
    const gchar* folders[] = {searchPath[0].c_str(), searchPath[1].c_str()};
    gtk_icon_theme_set_search_path(theme, folders, 2);
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.file);
        const fs::path entry = Entry(Prefix(), program);
        const Outcome valid = RunToEnd({"desktop-file-validate", entry});
        EXPECT_TRUE(valid.succeeded && valid.output.empty()) << valid.output;
        EXPECT_EQ(ExecOf(entry), std::vector<std::string>{Prefix() / BINDIR / program.file});

        const std::string name = KeyOf(entry, G_KEY_FILE_DESKTOP_KEY_ICON);
        GtkIconInfo* icon = gtk_icon_theme_lookup_icon(theme, name.c_str(), 48, GtkIconLookupFlags{});
        ASSERT_NE(icon, nullptr) << "no icon named \"" << name << '"';
        const std::string file = gtk_icon_info_get_filename(icon);
        EXPECT_TRUE(file.starts_with(Prefix().string() + "/")) << file;
        GdkPixbuf* picture = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
        ASSERT_NE(picture, nullptr) << file;
        EXPECT_EQ(gdk_pixbuf_get_width(picture), gtk_icon_info_get_base_size(icon)) << file;
        EXPECT_EQ(gdk_pixbuf_get_height(picture), gtk_icon_info_get_base_size(icon)) << file;
        g_object_unref(picture);
        g_object_unref(icon);
    }
    g_object_unref(theme);
}

// The flags pkg-config gives build a program that includes the header, links the library and
// runs with it, knowing nothing else of where they lie.
TEST_F(Installed, PkgConfigBuildsAProgramAgainstTheLibrary)
{
    const std::vector<std::string> search = {"PKG_CONFIG_PATH=" + (Prefix() / LIBDIR / "pkgconfig").string()};
    const Outcome flags = RunToEnd({"pkg-config", "--cflags", "--libs", "libkalv"}, search);
    ASSERT_TRUE(flags.succeeded) << flags.output;
    Outcome libdir = RunToEnd({"pkg-config", "--variable=libdir", "libkalv"}, search);
    ASSERT_TRUE(libdir.succeeded) << libdir.output;

    const fs::path source = Home() / "version.cpp";
    const fs::path program = Home() / "version";
    std::ofstream(source) << "#include <libkalv.h>\n#include <cstdio>\n"
                             "int main() { std::puts(ZKELVersionString()); }\n";
    gchar** words = nullptr;
    const std::string options = flags.output + " " + LINK_OPTIONS;
    ASSERT_TRUE(g_shell_parse_argv(options.c_str(), nullptr, &words, nullptr)) << options;
    std::vector<std::string> compile = {CXX, source, "-o", program, std::string("-Wl,-rpath,") + g_strstrip(libdir.output.data())};
    compile.insert(compile.end(), words, words + g_strv_length(words));
    g_strfreev(words);
    const Outcome built = RunToEnd(compile);
    ASSERT_TRUE(built.succeeded) << built.output;

    const Outcome ran = RunToEnd({program});
    EXPECT_TRUE(ran.succeeded) << ran.output;
    EXPECT_EQ(ran.output, "libkalv 0.7\n");
}

// The files the running process has mapped: its program, the libraries it loaded.
std::set<std::string> MappedFiles(int processId)
{
    std::set<std::string> files;
    std::ifstream maps("/proc/" + std::to_string(processId) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (const std::size_t slash = line.find('/'); slash != std::string::npos)
            files.insert(line.substr(slash));
    return files;
}

TEST_F(InstalledUnderAnOddName, EachProgramStartsFromItsEntryWithNothingOfTheBuildTree)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no DISPLAY: run under xvfb-run -a";
    // The test stays a client of the display while the programs start, so that a server that
    // resets when its last client leaves does not refuse them.
    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(connection) << "no connection to the display";
    // A fresh account, started in its home folder; the logger program with one declared port
    // that leads nowhere, so that it opens its main window without a question or a search.
    const fs::path data = Home() / ".local/share";
    fs::create_directories(data / "Z-KELW");
    std::ofstream(data / "Z-KELW" / "zkdlwprt.cfg", std::ios::binary) << "0 100 1 0 0 0 0 0 0 0 1 0 0 0 5 2 3 4\r\n";
    fs::current_path(Home());
    const std::vector<std::string> account = {"HOME=" + Home().string(), "XDG_DATA_HOME=" + data.string(),
                                              "XDG_CONFIG_HOME=" + (Home() / ".config").string(),
                                              "KALV_COM_MAP=COM5=/nonexistent/tty"};
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.file);
        platform::Process started = platform::StartProcess(ExecOf(Entry(Prefix(), program)), account);
        ASSERT_NE(started.id, 0);
        EXPECT_TRUE(ShowsWindowTitled(started.id, program.title));
        const std::set<std::string> mapped = MappedFiles(started.id);
        EXPECT_TRUE(mapped.contains(Prefix() / BINDIR / program.file));
        for (const std::string& file : mapped)
            EXPECT_FALSE(file.starts_with(BuildTree.string() + "/")) << file;
        EXPECT_TRUE(platform::IsRunning(started)) << "the program ended by itself";
        platform::EndProcess(started);
    }
}

}  // namespace
