// Packages for the tests that run the installer's code on what the package builder makes.
#pragma once

#include "PackBuilder.h"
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
