// Every text the installer window shows, in one place. The window speaks UTF-16 to Win32, so
// these are wide literals; the source file is UTF-8.
#pragma once

#include "assets/panel_identity.h"

namespace pel::text {

inline constexpr const wchar_t* windowTitle = L"Pelmora 安装程序";
inline constexpr const wchar_t* productCaption = L"Pelmora";
inline constexpr const wchar_t* windowCreationFailed = L"无法创建安装窗口。";

// The start view's controls. The title and the completion note's menu entry come from the panel's
// manifest (assets/panel_identity.h, written by the build).
inline constexpr const wchar_t* title = PEL_PANEL_TITLE;
inline constexpr const wchar_t* summary = L"After Effects 模板表达式修复";
inline constexpr const wchar_t* siteButton = L"访问官网";

// The action button and the status and detail lines in each state of an install.
inline constexpr const wchar_t* readyStatus = L"准备安装";
inline constexpr const wchar_t* readyDetail = L"点击「安装」开始安装或覆盖升级。";
inline constexpr const wchar_t* readyAction = L"安装";
inline constexpr const wchar_t* installingStatus = L"正在安装";
inline constexpr const wchar_t* installingDetail = L"正在校验并复制扩展文件。";
inline constexpr const wchar_t* installingAction = L"安装中…";
inline constexpr const wchar_t* failedStatus = L"安装未完成";
inline constexpr const wchar_t* failedDetail = L"请按提示处理后重试。";
inline constexpr const wchar_t* failedAction = L"重试";
inline constexpr const wchar_t* failedCaption = L"Pelmora 安装未完成";
inline constexpr const wchar_t* succeededStatus = L"安装完成";
inline constexpr const wchar_t* succeededDetail =
    L"请重启 AE，再从「窗口 → 扩展」打开下方扩展。\r\n" PEL_PANEL_MENU;
inline constexpr const wchar_t* succeededAction = L"完成";
// Shown by Windows beside the window while an install holds up a logoff or shutdown.
inline constexpr const wchar_t* shutdownBlocked = L"正在安装 Pelmora，请稍候完成后再注销或关机";

// The completion view and the launch picture.
inline constexpr const wchar_t* warningNotice = L"安装成功，但一些设置未更改，建议关闭AE后再安装";
inline constexpr const wchar_t* guideButtonLarge = L"点击放大启动图";
inline constexpr const wchar_t* guideButtonSmall = L"放大启动图";
inline constexpr const wchar_t* guideWindowTitle = L"Pelmora 启动方式";
// What assistive technology reads as the picture window's description.
inline constexpr const wchar_t* guideWindowHint = L"按 Esc 关闭";

}  // namespace pel::text
