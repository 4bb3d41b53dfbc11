// Packages for the tests that run the installer's code on what the package builder makes.
#pragma once

#include "Globals.h"
#include "InstallerPassword.h"
#include "PackBuilder.h"
#include "PackTools.h"
#include "PackageNames.h"
#include "ReadINI.h"
#include "RunState.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <string>

// A package of the package builder from a test's source folder (script, files\\, Kestrum.exe),
// the uninstaller standing in for the installer's own files too; empty (and the test failed) when
// the builder refused it.
inline pack::PackageResult BuildTestPackage(const std::string& source, const std::string& output) {
    pack::PackageOptions options;
    options.SourceDir = source;
    options.OutputDir = output;
    options.InstallExe = options.UnrarDll = source + "Kestrum.exe";
    try {
        return pack::BuildPackage(options);
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message;
        return {};
    }
}

// The package's install.dat unpacked into unpackDir as the window's first showing does, its script
// read in place of any earlier one, and the package's folder made the source folder.
inline void ReadTestPackage(const pack::PackageResult& package, const std::string& packageDir,
                            const std::string& unpackDir) {
    ASSERT_FALSE(package.InstallDat.empty());
    ArchivePassword = InstallerArchivePassword;
    InstallRun.InstallDatDir = unpackDir;
    CreateDirectoryA(InstallRun.InstallDatDir.c_str(), nullptr);
    ExtractArchive(package.InstallDat, InstallRun.InstallDatDir, &InstallRun.InstallDatList);
    FreeScript();
    ASSERT_TRUE(LoadScript(InstallRun.InstallDatDir + ScriptName));
    SourceDir = packageDir;
}
