/*
 * Gives window code written for Windows the types, numbers and calls it expects, so that it
 * compiles against SDL2 with its message handling intact. The usual order is to register a class
 * that names a WNDPROC, create a window of that class, then loop over PeekMessageA,
 * TranslateMessage and DispatchMessageA. A MSG carries each event in wParam and lParam. The MAKE
 * helpers pack those two values where SDL events are translated, and the LOWORD and GET_ helpers
 * unpack them in the window procedure, so both sides must keep the same bit layout.
 */
#pragma once
// The small part of the Win32 window and message interface that the game's
// window code calls, implemented on SDL2. Handles are opaque pointers owned
// by this layer; messages carry the wParam/lParam bit layouts the window
// procedures read (see Win32Translate.h for how SDL events become messages).
#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
using DWORD = uint32_t;
using LONG = int32_t;
using ATOM = uint16_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// Each handle points to its own incomplete struct, so passing an HICON where an HWND is wanted
// does not compile. HICON__ gets its body in Win32Icon.cpp; users of this header see only the
// pointer.
struct HWND__;
struct HINSTANCE__;
struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
struct HMENU__;
struct HDROP__;
struct HGDIOBJ__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE__*;
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;
using HBRUSH = HBRUSH__*;
using HMENU = HMENU__*;
using HDROP = HDROP__*;
using HGDIOBJ = HGDIOBJ__*;
using HANDLE = void*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

#ifndef TRUE
// Guarded because other system or library headers may define these two macros as well.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct POINT {
  LONG x, y;
};

// By Win32 convention right and bottom lie just outside the area, so the width is right - left
// with no + 1.
struct RECT {
  LONG left, top, right, bottom;
};

// The meaning of wParam and lParam depends on message: for a key they hold the virtual key and the
// scan code bits, for a mouse move lParam holds the position.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
  HICON hIconSm;
};

// Window messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
// wParam is one UTF-16 unit, so a character above U+FFFF arrives as two of these in a row.
constexpr UINT WM_CHAR = 0x0102;
// Takes the place of WM_KEYDOWN while Alt is held, and for Alt and F10 themselves; a procedure
// that handles only WM_KEYDOWN misses those keys.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
// The signed turn is in the high word of wParam; read it with GET_WHEEL_DELTA_WPARAM.
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_DROPFILES = 0x0233;

// WM_ACTIVATE wParam and WM_SIZE wParam values.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
// WM_SYSCOMMAND wParam (its low four bits are the system's own).
constexpr WPARAM SC_KEYMENU = 0xF100;

// One wheel step; an SDL wheel event of two steps is sent as 240.
constexpr int WHEEL_DELTA = 120;

// Virtual-key codes the game names (letters and digits are their ASCII).
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_F1 = 0x70;
constexpr int VK_F4 = 0x73;
constexpr int VK_F10 = 0x79;
constexpr int VK_F12 = 0x7B;

// Window styles and positioning.
constexpr DWORD CS_CLASSDC = 0x0040;
// Needs the unsigned suffix type, as this is bit 31 of the style word.
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr int GWL_STYLE = -16;
// The smallest int, so it cannot be mistaken for a real coordinate or size.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
// A macro and not a constexpr, since reinterpret_cast is not allowed in a constant expression; the
// same holds for IDC_ARROW.
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
// Zero, so it cannot be tested for with &; check for PM_REMOVE being absent.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr int BLACK_BRUSH = 4;
#define IDC_ARROW (reinterpret_cast<const char*>(static_cast<uintptr_t>(32512)))

// Word helpers over message parameters.
inline uint16_t LOWORD(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
// Looks at bits 16 to 31 only; anything higher in a 64-bit parameter is dropped.
inline uint16_t HIWORD(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
// Each half is cut to 16 bits before joining, or the sign bits of a negative lo would overwrite
// hi. MAKELPARAM(-1, 2) gives 0x0002FFFF. Passing through DWORD leaves the upper half of a 64-bit
// LPARAM zero.
inline LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<DWORD>((static_cast<uint16_t>(lo)) |
                                                (static_cast<DWORD>(static_cast<uint16_t>(hi)) << 16)));
}
inline WPARAM MAKEWPARAM(int lo, int hi) { return static_cast<WPARAM>(static_cast<DWORD>(MAKELPARAM(lo, hi))); }
// The int16_t step brings the sign back: a low word of 0xFFFF reads as -1, which happens when the
// mouse is dragged left of the window. Plain LOWORD would give 65535.
inline int GET_X_LPARAM(LPARAM l) { return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(l))); }
inline int GET_Y_LPARAM(LPARAM l) { return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(l))); }
// Signed for the same reason: a high word of 0xFF88 is -120, one step the other way.
inline int GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<int16_t>(HIWORD(w)); }

// Module, class and window.
HMODULE GetModuleHandleA(const char* moduleName);
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
// Loads only icons from files: without IMAGE_ICON and LR_LOADFROMFILE, or when reading or decoding
// fails, the result is null. The handle stays owned by this layer.
HANDLE LoadImageA(HINSTANCE instance, const char* name, UINT type, int cx, int cy, UINT flags);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
HGDIOBJ GetStockObject(int object);
HWND GetDesktopWindow();
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param);
// Sends WM_DESTROY to the window's procedure, then destroys the window;
// FALSE for a window already destroyed.
BOOL DestroyWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
LONG SetWindowLongA(HWND window, int index, LONG value);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
int GetSystemMetrics(int index);
int ShowCursor(BOOL show);

// Files dropped on a window.
void DragAcceptFiles(HWND window, BOOL accept);
UINT DragQueryFileA(HDROP drop, UINT index, char* file, UINT size);
void DragFinish(HDROP drop);

// The thread's message queue.
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// On Windows this call produces WM_CHAR; here win32sdl::Translate already emits those messages
// next to the key messages.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
void PostQuitMessage(int exitCode);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
