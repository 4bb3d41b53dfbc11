// The identity of the test control, shared by the control and its tests.
#pragma once

inline constexpr const char* KestrumProbeProgId = "KestrumTests.Probe";
inline constexpr const char* KestrumProbeClsid = "{5D0B7E2A-3C41-4F8B-9E26-71A4C0D3B985}";

// The test type library (KestrumTest.idl).
inline constexpr const char* KestrumTestLibId = "{6B1E2C4A-8F3D-4E25-9A61-3C7D9B0E5F12}";
inline constexpr const char* KestrumTestLibVersion = "1.2";
