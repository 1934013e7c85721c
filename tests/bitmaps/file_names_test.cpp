// File names joined to directories, access tests and directories made for a path.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bitmap_fixture.h"
#include "ocutrax/ocutrax.h"

namespace {

// Each case gets a fresh buffer filled with 'x', so an expected empty result passes only if
// splice_fname itself writes the terminating zero at the start. The text returned ends at the
// first zero byte.
std::string spliced(const char* name, const char* directory) {
    char out[OCUTRAX_MAX_JOINED_PATH];
    std::memset(out, 'x', sizeof out);
    splice_fname(name, directory, out);
    return out;
}

TEST(SpliceFname, JoinsNamesToDirectories) {
    struct Case {
        const char* name;
        const char* directory;
        const char* joined;
    };
    const Case cases[] = {
        {nullptr, "/exp", ""},
        {"", "/exp", ""},
        {"t1.bmp", "/exp", "/exp/t1.bmp"},
        {"t1.bmp", "/exp/", "/exp/t1.bmp"},
        {"sub/a.bmp", "\\exp", "/exp/sub/a.bmp"},
        {"sub\\a.bmp", "/exp\\", "/exp/sub/a.bmp"},
        {"rel/a.bmp", "images", "images/rel/a.bmp"},
        // A name that begins with a separator is a full path.
        {"/data/t1.bmp", "/exp", "/data/t1.bmp"},
        {"\\data\\t1.bmp", nullptr, "/data/t1.bmp"},
        // A colon is an ordinary character of a name here.
        {"D:a.png", "/exp", "/exp/D:a.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spliced(c.name, c.directory), c.joined) << (c.name ? c.name : "(null)");
    }
}

TEST(SpliceFname, TheWorkingDirectoryStandsInForNone) {
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow. The two checks are EXPECT and not ASSERT, so a mismatch does not skip the restoring
    // line.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path("/tmp");
    EXPECT_EQ(spliced("a.bmp", nullptr), "/tmp/a.bmp");
    EXPECT_EQ(spliced("a.bmp", ""), "/tmp/a.bmp");
    std::filesystem::current_path(previous);
}

TEST(SpliceFname, WhatDoesNotFitIsRefusedWhole) {
    // Two limits are tried, one on each part and one on the joined text. At the edge, 39 + 1 + 259
    // = 299 characters are accepted, and one more in the directory makes 300, which is refused.
    const std::string name259(259, 'n');
    const std::string name260(260, 'n');
    const std::string dir39 = "/" + std::string(38, 'd');
    EXPECT_EQ(spliced(name259.c_str(), dir39.c_str()), dir39 + "/" + name259);  // 299
    EXPECT_EQ(spliced(name259.c_str(), (dir39 + "d").c_str()), "");             // 300
    // Joined, this is only 2 + 1 + 260 = 263 characters, so the length of the name alone causes
    // the refusal.
    EXPECT_EQ(spliced(name260.c_str(), "/d"), "");
    // The directory is 260 characters here and the joined text would be 266, so a directory has a
    // limit of its own too.
    EXPECT_EQ(spliced("a.png", ("/" + name259).c_str()), "");
    EXPECT_EQ(spliced(("/" + name259).c_str(), nullptr), "");
}

class Paths : public bitmaps_test::FilesTest {};

TEST_F(Paths, FileExistsTellsWritableMissingAndTheRest) {
    { std::ofstream(file("w.txt")) << "x"; }
    EXPECT_EQ(file_exists(file("w.txt").c_str()), 1);
    // A directory that can be written counts as 1, just as a file does.
    EXPECT_EQ(file_exists(dir.c_str()), 1);
    EXPECT_EQ(file_exists(file("missing.txt").c_str()), 0);
    EXPECT_EQ(file_exists(file("w.txt/below").c_str()), -1);  // a file is not a directory
    EXPECT_EQ(file_exists(("/" + std::string(300, 'l')).c_str()), -1);
    EXPECT_EQ(file_exists(nullptr), -1);

    // A read-only file, tested by a user whom its permissions bind (root may write anything).
    { std::ofstream(file("ro.txt")) << "x"; }
    std::filesystem::permissions(file("ro.txt"), std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::others_read);
    // The child may run as another user, who must be able to search this directory for the result
    // to depend on the file's own permissions.
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    // The change of user happens in a child process because a root process that gives up its user
    // this way cannot take it back, and later tests would run without their rights.
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first: once the user is no longer root, setgid would be refused. Exit
        // code 100 marks a failed change and cannot be mistaken for a result, which is 9, 10 or
        // 11.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(100);
        }
        // An exit status holds only 0 to 255, so the result is moved up by 10 and -1 arrives as 9.
        // _exit leaves at once, without the exit handlers and buffered output copied from the
        // parent.
        _exit(static_cast<int>(file_exists(file("ro.txt").c_str()) + 10));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 10 - 1);
}

TEST_F(Paths, CreatePathMakesTheDirectoriesOfAFile) {
    // The path is held in a std::string because create_path writes into the text it is given,
    // which a literal would not allow.
    std::string path = dir + "\\new\\deeper\\pic.bmp";
    EXPECT_EQ(create_path(path.data(), 0, 0), 1);
    EXPECT_EQ(path, dir + "/new/deeper/pic.bmp");  // the caller's text is changed
    EXPECT_TRUE(std::filesystem::is_directory(file("new/deeper")));
    EXPECT_FALSE(std::filesystem::exists(file("new/deeper/pic.bmp")));
    // The directories are there from the first call, so the result is 0 for nothing made instead
    // of 1.
    EXPECT_EQ(create_path(path.data(), 0, 0), 0);
    std::string bare = "pic.bmp";
    EXPECT_EQ(create_path(bare.data(), 0, 0), 0);  // the working directory
}

TEST_F(Paths, CreatePathMakesADirectoryOnlyWhenItsParentExistsOrItEndsWithASeparator) {
    std::string path = file("x/y");
    // The three calls build on each other. The first makes x but returns -1 without y, the second
    // finds x and makes y, and the third finds both.
    EXPECT_EQ(create_path(path.data(), 1, 1), -1);
    EXPECT_TRUE(std::filesystem::is_directory(file("x")));
    EXPECT_FALSE(std::filesystem::exists(file("x/y")));
    EXPECT_EQ(create_path(path.data(), 1, 1), 1);  // now its parent exists
    EXPECT_EQ(create_path(path.data(), 1, 1), 0);

    std::string trailing = file("p/q/");
    // Neither p nor q exists yet, but the closing separator lets a single call make both.
    EXPECT_EQ(create_path(trailing.data(), 0, 1), 1);
    EXPECT_TRUE(std::filesystem::is_directory(file("p/q")));

    { std::ofstream(file("plain")) << "x"; }
    std::string under_file = file("plain/sub");
    EXPECT_EQ(create_path(under_file.data(), 0, 1), -1);
    std::string too_long = "/" + std::string(300, 'l');
    EXPECT_EQ(create_path(too_long.data(), 0, 1), -1);
    EXPECT_EQ(create_path(nullptr, 0, 1), -1);
}

}  // namespace
