using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace QZMacCore.Native
{
    /// <summary>
    /// Strings across the boundary. Arguments go in as NUL-terminated UTF-8 made here; results and
    /// callback arguments come out as UTF-8 read here. Owned results are freed with the plug-in's
    /// QZFree, the deallocator that matches its <c>malloc</c> on every platform: on Windows the
    /// plug-in's C runtime may keep a heap of its own, and the runtime's Marshal.FreeHGlobal and
    /// FreeCoTaskMem are the partners of their own allocators, not of <c>malloc</c>.
    /// </summary>
    internal static unsafe class Utf8
    {
        // Invalid sequences (which the plug-in never sends) read as U+FFFD instead of throwing inside a callback.
        static readonly UTF8Encoding s_encoding = new UTF8Encoding(false, false);

        /// <summary>The NUL-terminated UTF-8 form of the text; null for null.</summary>
        internal static byte[] Bytes(string text) { return Bytes(text, "text"); }

        internal static byte[] Bytes(string text, string parameterName)
        {
            if (text == null) return null;
            // The plug-in reads up to the first NUL: "coins\0x" would silently name the key "coins".
            if (text.IndexOf('\0') >= 0)
                throw new ArgumentException("The plug-in reads texts up to the first NUL character; this text contains one.", parameterName);
            int count = s_encoding.GetByteCount(text);
            var bytes = new byte[count + 1];
            s_encoding.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        /// <summary>The same for an argument that must be given: null throws ArgumentNullException.</summary>
        internal static byte[] Required(string text, string parameterName)
        {
            if (text == null) throw new ArgumentNullException(parameterName);
            return Bytes(text, parameterName);
        }

        /// <summary>Reads a NUL-terminated UTF-8 text the plug-in lends; null for a null pointer.</summary>
        internal static string Borrowed(IntPtr pointer)
        {
            if (pointer == IntPtr.Zero) return null;
            byte* bytes = (byte*)pointer;
            int length = 0;
            int high = 0;
            while (bytes[length] != 0) high |= bytes[length++];
            return Text(bytes, length, high < 0x80);
        }

        /// <summary>The text of length bytes at bytes; ascii says they are all below 0x80.</summary>
        internal static string Text(byte* bytes, int length, bool ascii)
        {
            if (length == 0) return string.Empty;
            if (!ascii) return s_encoding.GetString(bytes, length);
            // Most of what the plug-in sends is ASCII (joins, identifiers, numbers): widened in place,
            // without the decoder's set-up, into a string nobody else has seen yet.
            string text = new string('\0', length);
            fixed (char* chars = text)
            {
                for (int i = 0; i < length; i++) chars[i] = (char)bytes[i];
            }
            return text;
        }

        /// <summary>Reads a lent decimal 32-bit integer (an optional '-', then digits only).</summary>
        internal static bool TryParseInt32(IntPtr pointer, out int value)
        {
            value = 0;
            if (pointer == IntPtr.Zero) return false;
            byte* bytes = (byte*)pointer;
            bool negative = bytes[0] == (byte)'-';
            int i = negative ? 1 : 0;
            if (bytes[i] == 0) return false;
            long magnitude = 0;
            for (; bytes[i] != 0; i++)
            {
                int digit = bytes[i] - '0';
                if (digit < 0 || digit > 9 || i > 11) return false;
                magnitude = magnitude * 10 + digit;
            }
            long result = negative ? -magnitude : magnitude;
            if (result < int.MinValue || result > int.MaxValue) return false;
            value = (int)result;
            return true;
        }

        /// <summary>Reads a string result the caller owns and frees it, exactly once.</summary>
        internal static string Take(IntPtr pointer)
        {
            if (pointer == IntPtr.Zero) return null;
            try
            {
                return Borrowed(pointer);
            }
            finally
            {
                QZNative.QZFree(pointer);
            }
        }

        /// <summary>Compares a lent NUL-terminated text with an ASCII constant without making a string.</summary>
        internal static bool Equals(IntPtr pointer, byte[] asciiWithNul)
        {
            if (pointer == IntPtr.Zero) return false;
            byte* bytes = (byte*)pointer;
            for (int i = 0; i < asciiWithNul.Length; i++)
            {
                if (bytes[i] != asciiWithNul[i]) return false;
            }
            return true;
        }
    }

    /// <summary>The C library: the heap's free and the dynamic linker's symbol look-up.</summary>
    internal static class Libc
    {
        // "libc" is the C library on both systems: Mono maps it to libc.so.6 on Linux, and on macOS it
        // is libc.dylib, part of libSystem. glibc 2.34 and later (and macOS) keep dlopen/dlsym there.
        const string Library = "libc";

        // The package frees through QZNative.QZFree; this is the process's free, which pairs with the
        // plug-in's malloc on macOS and Linux only (the tests show both work there).
        // free as the process resolves it, the one the plug-in's malloc pairs with: "__Internal" looks
        // the name up in the process's global scope, where an allocator the process interposes (a
        // debugging or counting malloc) comes first, as it does for the plug-in. "libc" would bind to
        // the C library's own free past such an allocator.
        [DllImport("__Internal", EntryPoint = "free", CallingConvention = CallingConvention.Cdecl)]
        internal static extern void free(IntPtr pointer);

        [DllImport(Library, EntryPoint = "dlsym", CallingConvention = CallingConvention.Cdecl)]
        static extern IntPtr dlsym_libc(IntPtr handle, byte[] symbol);

        [DllImport(Library, EntryPoint = "dlopen", CallingConvention = CallingConvention.Cdecl)]
        static extern IntPtr dlopen_libc(byte[] path, int mode);

        // Older glibc keeps them in libdl.
        [DllImport("libdl.so.2", EntryPoint = "dlsym", CallingConvention = CallingConvention.Cdecl)]
        static extern IntPtr dlsym_libdl(IntPtr handle, byte[] symbol);

        [DllImport("libdl.so.2", EntryPoint = "dlopen", CallingConvention = CallingConvention.Cdecl)]
        static extern IntPtr dlopen_libdl(byte[] path, int mode);

        static bool IsMacOS
        {
            get
            {
                // Environment.OSVersion reports Unix on macOS under Mono; the kernel's own files tell them apart.
                return Environment.OSVersion.Platform == PlatformID.MacOSX ||
                       (Environment.OSVersion.Platform == PlatformID.Unix && Directory.Exists("/System/Library/CoreServices"));
            }
        }

        static IntPtr Dlsym(IntPtr handle, string symbol)
        {
            byte[] name = Utf8.Bytes(symbol);
            try
            {
                return dlsym_libc(handle, name);
            }
            catch (EntryPointNotFoundException)
            {
                return dlsym_libdl(handle, name);
            }
        }

        static IntPtr DlopenLoaded(string path)
        {
            int mode = IsMacOS ? 0x1 | 0x10 : 0x1 | 0x4;  // RTLD_LAZY | RTLD_NOLOAD: only find what is loaded
            byte[] bytes = Utf8.Bytes(path);
            try
            {
                return dlopen_libc(bytes, mode);
            }
            catch (EntryPointNotFoundException)
            {
                return dlopen_libdl(bytes, mode);
            }
        }

        /// <summary>
        /// The address of a data symbol of the loaded plug-in, or zero. Tries the process-wide search
        /// first, then the plug-in's own handle (libraries loaded with local visibility).
        /// </summary>
        internal static IntPtr FindLoadedSymbol(string symbol)
        {
            if (Environment.OSVersion.Platform == PlatformID.Win32NT) return Kernel32.FindLoadedSymbol(symbol);
            IntPtr address = Dlsym(IsMacOS ? new IntPtr(-2) : IntPtr.Zero, symbol);  // RTLD_DEFAULT
            if (address != IntPtr.Zero) return address;
            foreach (string path in LoadedPluginPaths())
            {
                IntPtr handle = DlopenLoaded(path);
                if (handle == IntPtr.Zero) continue;
                address = Dlsym(handle, symbol);
                if (address != IntPtr.Zero) return address;
            }
            return IntPtr.Zero;
        }

        static string[] LoadedPluginPaths()
        {
            var paths = new System.Collections.Generic.List<string>();
            try
            {
                if (File.Exists("/proc/self/maps"))
                {
                    foreach (string line in File.ReadAllLines("/proc/self/maps"))
                    {
                        int slash = line.IndexOf('/');
                        if (slash >= 0 && line.IndexOf("QZMacCore", slash, StringComparison.Ordinal) >= 0)
                        {
                            string path = line.Substring(slash);
                            if (!paths.Contains(path)) paths.Add(path);
                        }
                    }
                }
            }
            catch (IOException)
            {
            }
            catch (UnauthorizedAccessException)
            {
            }
            paths.Add("QZMacCore.bundle/Contents/MacOS/QZMacCore");
            paths.Add("libQZMacCore.dylib");
            paths.Add("libQZMacCore.so");
            return paths.ToArray();
        }
    }

    /// <summary>Windows' module look-up, for the plug-in's data symbols in the editor on Windows.</summary>
    internal static class Kernel32
    {
        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, ExactSpelling = true)]
        static extern IntPtr GetModuleHandleW(string moduleName);

        // Export names are ASCII bytes; the A form is the only one there is.
        [DllImport("kernel32.dll", CharSet = CharSet.Ansi, ExactSpelling = true, BestFitMapping = false)]
        static extern IntPtr GetProcAddress(IntPtr module, string procName);

        /// <summary>The address of a data symbol of the loaded QZMacCore.dll, or zero.</summary>
        internal static IntPtr FindLoadedSymbol(string symbol)
        {
            IntPtr module = GetModuleHandleW("QZMacCore.dll");
            return module == IntPtr.Zero ? IntPtr.Zero : GetProcAddress(module, symbol);
        }
    }

    /// <summary>The plug-in's two exported constants, each a <c>const char* const</c>.</summary>
    internal static class NativeData
    {
        static string s_cloudDidChange;
        static string s_loginErrorDomain;

        internal static string CloudDidChange
        {
            get { return s_cloudDidChange ?? (s_cloudDidChange = ReadConstantString("QZCloud_CloudDidChange")); }
        }

        internal static string LoginErrorDomain
        {
            get { return s_loginErrorDomain ?? (s_loginErrorDomain = ReadConstantString("ERROR_DOMAIN_QZLOGIN")); }
        }

        /// <summary>Reads the text a data symbol of type <c>const char* const</c> points at.</summary>
        internal static string ReadConstantString(string symbol)
        {
            // Any call loads the library, so the symbol can be found.
            QZNative.QZIsLoginBusy();
            IntPtr address = Libc.FindLoadedSymbol(symbol);
            if (address == IntPtr.Zero)
                throw new EntryPointNotFoundException("The plug-in exports no data symbol " + symbol + ".");
            return Utf8.Borrowed(Marshal.ReadIntPtr(address));
        }
    }
}
