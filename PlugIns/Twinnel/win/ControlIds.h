// Control ids of the mirror window, for the window itself and for everything that drives it from outside
// (tests, the demo, the benchmark). Each control's id is 1000 + its tab index; the lines, which have none,
// count from 1101. No <windows.h> here, so scripts and tests can read it as plain numbers.
#pragma once

namespace twinnel::ids {

inline constexpr int kLblLocalDirectory = 1000;  // Label1(2) "&Local Directory:"
inline constexpr int kTxtLocalDir = 1001;
inline constexpr int kOptLocalToRemote = 1002;  // optMirrorLocalToRemote(0)
inline constexpr int kOptRemoteToLocal = 1003;  // optMirrorLocalToRemote(1)
inline constexpr int kLblHostName = 1004;       // Label1(3)
inline constexpr int kTxtHostName = 1005;
inline constexpr int kLblPort = 1006;  // Label1(4)
inline constexpr int kTxtPort = 1007;
inline constexpr int kLblUserName = 1008;  // Label1(5)
inline constexpr int kTxtUserName = 1009;
inline constexpr int kLblPassword = 1010;  // Label1(6)
inline constexpr int kTxtPassword = 1011;
inline constexpr int kLblRemoteDirectory = 1012;  // Label1(7)
inline constexpr int kTxtRemoteDir = 1013;
inline constexpr int kChkRecursive = 1014;
inline constexpr int kChkIgnoreDates = 1015;
inline constexpr int kLstMsg = 1016;
inline constexpr int kCmdTwinnel = 1017;     // "Mirror NOW!", the default button
inline constexpr int kCmdExit = 1018;        // "Exit", the cancel button
inline constexpr int kLblLocalPc = 1019;     // Label1(0) "Local PC"
inline constexpr int kLblRemoteHost = 1020;  // Label1(1) "Remote Host"
inline constexpr int kLabel2 = 1021;         // the description

inline constexpr int kLine1 = 1101;
inline constexpr int kLine2 = 1102;
inline constexpr int kLine3 = 1103;
inline constexpr int kLine4 = 1104;

}  // namespace twinnel::ids
