// scripts/setup against a stand-in package manager on PATH: another install holding
// the lock is waited for, any other failure still stops the script.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_binary.h"
#include "support/scene_context.h"

using testing_support::Shell;
using testing_support::Slurp;
using testing_support::TempDir;

namespace {

// A PATH folder with dpkg-query (one package missing), apt-get (fails with
// `updateFailure` for the first `failures` updates), sudo and a sleep that only
// counts. Every apt-get call is appended to calls.txt.
struct FakeApt {
    explicit FakeApt(int failures, const std::string& updateFailure) {
        dir.Write("bin/dpkg-query",
                  "#!/bin/sh\ncase \"$*\" in *build-essential*) echo 'deinstall ok config-files';; "
                  "*) echo 'install ok installed';; esac\n");
        dir.Write("bin/apt-get",
                  "#!/bin/sh\n"
                  "echo \"$*\" >> '" +
                      file("calls.txt") +
                      "'\n"
                      "case \"$*\" in *update*)\n"
                      "  n=$(grep -c update '" +
                      file("calls.txt") +
                      "')\n"
                      "  if [ \"$n\" -le " +
                      std::to_string(failures) + " ]; then echo '" + updateFailure +
                      "' >&2; exit 100; fi;;\n"
                      "esac\nexit 0\n");
        dir.Write("bin/sudo", "#!/bin/sh\nexec \"$@\"\n");
        dir.Write("bin/sleep", "#!/bin/sh\necho \"$1\" >> '" + file("sleeps.txt") + "'\n");
        for (const char* p : {"dpkg-query", "apt-get", "sudo", "sleep"})
            std::filesystem::permissions(dir.path() / "bin" / p, std::filesystem::perms::owner_all);
    }
    std::string file(const std::string& name) const { return (dir.path() / name).string(); }
    testing_support::RunResult Run() const {
        std::string script = std::filesystem::path(TENNIS_ASSETS).parent_path().string() + "/scripts/setup";
        return Shell("PATH='" + (dir.path() / "bin").string() + "':\"$PATH\" bash '" + script + "'");
    }
    TempDir dir;
};

TEST(SetupScript, WaitsForAnotherInstallToLetGoOfThePackageLock) {
    FakeApt apt(2, "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)");
    auto r = apt.Run();
    EXPECT_EQ(r.code, 0) << r.out;
    std::string calls = Slurp(apt.file("calls.txt"));
    // Three updates (two met the lock), then the install of the one missing package.
    EXPECT_NE(calls.find("install -y -qq --no-install-recommends build-essential"), std::string::npos) << calls;
    int updates = 0;
    for (auto at = calls.find("update"); at != std::string::npos; at = calls.find("update", at + 1)) ++updates;
    EXPECT_EQ(updates, 3) << calls;
    // The dpkg lock is waited on by apt itself, in every call.
    for (std::size_t at = 0, end; (end = calls.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_NE(calls.substr(at, end - at).find("DPkg::Lock::Timeout="), std::string::npos) << calls;
    EXPECT_EQ(Slurp(apt.file("sleeps.txt")), "5\n5\n");
    EXPECT_NE(r.out.find("another install holds the package lock"), std::string::npos) << r.out;
}

TEST(SetupScript, AFailureOtherThanTheLockStopsAtOnce) {
    FakeApt apt(99, "E: The repository is not signed.");
    auto r = apt.Run();
    EXPECT_NE(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("The repository is not signed."), std::string::npos) << r.out;
    EXPECT_EQ(Slurp(apt.file("calls.txt")).find("install"), std::string::npos);
    EXPECT_EQ(Slurp(apt.file("sleeps.txt")), "");
}

}  // namespace
