using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;
using QZMacCore.Native;

namespace QZMacCore.Tests
{
    // A regular expression's match, not the package's real-time one.
    using Match = System.Text.RegularExpressions.Match;

    /// <summary>
    /// Reads the C headers' declarations (every QZ_EXPORT function and data symbol, the callback
    /// typedefs, the AuthenticationData layout) and compares them with the package's declarations.
    /// Each difference is one line of the result.
    /// </summary>
    internal static class HeaderDeclarations
    {
        internal sealed class Parameter
        {
            internal string Type;
            internal string Name;
        }

        internal sealed class Function
        {
            internal string Name;
            internal string ReturnType;
            internal List<Parameter> Parameters = new List<Parameter>();
        }

        internal sealed class Header
        {
            internal List<Function> Functions = new List<Function>();
            internal List<string> DataSymbols = new List<string>();
            internal Dictionary<string, Function> Typedefs = new Dictionary<string, Function>();
            internal Dictionary<string, int> Offsets = new Dictionary<string, int>();
            internal Dictionary<string, string> RecordFields = new Dictionary<string, string>();
            internal int? RecordSize;
        }

        static string StripComments(string text)
        {
            text = Regex.Replace(text, @"/\*.*?\*/", " ", RegexOptions.Singleline);
            return Regex.Replace(text, @"//[^\n]*", " ");
        }

        static string NormaliseType(string type)
        {
            type = Regex.Replace(type.Trim(), @"\s+", " ");
            return Regex.Replace(type, @"\s*\*", "*");
        }

        internal static Header Parse(string text)
        {
            var header = new Header();
            text = StripComments(text);
            text = Regex.Replace(text, @"^\s*#.*$", " ", RegexOptions.Multiline);
            foreach (Match m in Regex.Matches(text, @"QZ_EXPORT\s+extern\s+[^;]*?(\w+)\s*;"))
                header.DataSymbols.Add(m.Groups[1].Value);
            foreach (Match m in Regex.Matches(text, @"QZ_EXPORT\s+(?!extern)([^;(]*?)(\w+)\s*\(((?:[^()]|\([^()]*\))*)\)\s*;", RegexOptions.Singleline))
            {
                var function = new Function { Name = m.Groups[2].Value, ReturnType = NormaliseType(m.Groups[1].Value) };
                function.Parameters = ParseParameters(m.Groups[3].Value);
                header.Functions.Add(function);
            }
            foreach (Match m in Regex.Matches(text, @"typedef\s+(\w[\w\s\*]*?)\s*\(\s*\*\s*(\w+)\s*\)\s*\(([^)]*)\)\s*;"))
            {
                var function = new Function { Name = m.Groups[2].Value, ReturnType = NormaliseType(m.Groups[1].Value) };
                function.Parameters = ParseParameters(m.Groups[3].Value);
                header.Typedefs[function.Name] = function;
            }
            Match record = Regex.Match(text, @"typedef\s+struct\s+AuthenticationData\s*\{([^}]*)\}");
            if (record.Success)
            {
                foreach (string field in record.Groups[1].Value.Split(';'))
                {
                    Match f = Regex.Match(field.Trim(), @"^(.*?)(\w+)$", RegexOptions.Singleline);
                    if (f.Success && field.Trim().Length > 0) header.RecordFields[f.Groups[2].Value] = NormaliseType(f.Groups[1].Value);
                }
            }
            // Each assertion appears twice (C and C++); they agree, so the last one read stands.
            foreach (Match m in Regex.Matches(text, @"offsetof\(\s*AuthenticationData\s*,\s*(\w+)\s*\)\s*==\s*(\d+)"))
                header.Offsets[m.Groups[1].Value] = int.Parse(m.Groups[2].Value);
            Match size = Regex.Match(text, @"sizeof\(\s*AuthenticationData\s*\)\s*==\s*(\d+)");
            if (size.Success) header.RecordSize = int.Parse(size.Groups[1].Value);
            return header;
        }

        static List<Parameter> ParseParameters(string text)
        {
            var parameters = new List<Parameter>();
            text = text.Trim();
            if (text.Length == 0 || text == "void") return parameters;
            var pieces = new List<string>();
            int depth = 0, start = 0;
            for (int i = 0; i < text.Length; i++)
            {
                if (text[i] == '(') depth++;
                else if (text[i] == ')') depth--;
                else if (text[i] == ',' && depth == 0)
                {
                    pieces.Add(text.Substring(start, i - start));
                    start = i + 1;
                }
            }
            pieces.Add(text.Substring(start));
            foreach (string piece in pieces)
            {
                string p = piece.Trim();
                // A function-pointer parameter: "void (*sink)(const char* line)".
                Match pointer = Regex.Match(p, @"^(.*?)\(\s*\*\s*(\w+)\s*\)\s*\((.*)\)$", RegexOptions.Singleline);
                if (pointer.Success)
                {
                    string inner = string.Join(", ", ParseParameters(pointer.Groups[3].Value).Select(x => x.Type).ToArray());
                    parameters.Add(new Parameter { Name = pointer.Groups[2].Value, Type = NormaliseType(pointer.Groups[1].Value) + " (*)(" + inner + ")" });
                    continue;
                }
                Match m = Regex.Match(p, @"^(.*?)(\w+)$", RegexOptions.Singleline);
                parameters.Add(new Parameter { Name = m.Groups[2].Value, Type = NormaliseType(m.Groups[1].Value) });
            }
            return parameters;
        }

        // How each C type of the headers is declared on this side.
        static readonly Dictionary<string, Type> s_parameterTypes = new Dictionary<string, Type>
        {
            { "uint8_t", typeof(bool) },
            { "int32_t", typeof(int) },
            { "int64_t", typeof(long) },
            { "uint64_t", typeof(ulong) },
            { "intptr_t", typeof(IntPtr) },
            { "void*", typeof(IntPtr) },
            { "float", typeof(float) },
            { "const char*", typeof(byte[]) },
            { "HostMessageCallback", typeof(HostMessageCallback) },
            { "HostEventCallback", typeof(HostEventCallback) },
            { "RequestErrorCallback", typeof(RequestErrorCallback) },
            { "EntryBatchCallback", typeof(EntryBatchCallback) },
            { "uint32_t", typeof(uint) },
            { "const char* const*", typeof(IntPtr) },
            { "void (*)(const char*)", typeof(LogSinkCallback) },
            { "const uint8_t*", typeof(byte).MakePointerType() },
            { "SavedGameDataCallback", typeof(SavedGameDataCallback) },
            { "MatchDataCallback", typeof(MatchDataCallback) },
        };

        static readonly Dictionary<string, Type> s_returnTypes = new Dictionary<string, Type>
        {
            { "void", typeof(void) },
            { "uint8_t", typeof(bool) },
            { "int32_t", typeof(int) },
            { "int64_t", typeof(long) },
            { "float", typeof(float) },
            { "char*", typeof(IntPtr) },
            { "const char*", typeof(IntPtr) },
            { "AuthenticationData*", typeof(AuthenticationData).MakePointerType() },
        };

        static readonly Dictionary<string, Type> s_recordFieldTypes = new Dictionary<string, Type>
        {
            { "char*", typeof(IntPtr) },
            { "uint8_t*", typeof(byte).MakePointerType() },
            { "int32_t", typeof(int) },
            { "uint64_t", typeof(ulong) },
        };

        static bool IsOneByteBoolean(ICustomAttributeProvider provider)
        {
            foreach (MarshalAsAttribute a in provider.GetCustomAttributes(typeof(MarshalAsAttribute), false))
                if (a.Value == UnmanagedType.U1) return true;
            return false;
        }

        static bool HasMarshalAs(ParameterInfo parameter)
        {
            return parameter.GetCustomAttributes(typeof(MarshalAsAttribute), false).Length > 0;
        }

        /// <summary>Every difference between the headers and the declarations of the native class.</summary>
        internal static List<string> Compare(IEnumerable<Header> headers, Type nativeClass)
        {
            var problems = new List<string>();
            var declared = new Dictionary<string, MethodInfo>();
            // Second declarations of an export under another name: checked like the first, except that
            // a text argument may be a pointer the plug-in lent (passed back as it came).
            var aliases = new List<KeyValuePair<string, MethodInfo>>();
            foreach (MethodInfo method in nativeClass.GetMethods(BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public))
            {
                var import = (DllImportAttribute)Attribute.GetCustomAttribute(method, typeof(DllImportAttribute));
                if (import == null) continue;
                string entry = string.IsNullOrEmpty(import.EntryPoint) ? method.Name : import.EntryPoint;
                if (entry != method.Name) aliases.Add(new KeyValuePair<string, MethodInfo>(entry, method));
                else declared[entry] = method;
                if (import.Value != QZNative.Library) problems.Add(entry + ": imported from " + import.Value + ", not " + QZNative.Library);
                if (import.CallingConvention != CallingConvention.Cdecl) problems.Add(entry + ": calling convention " + import.CallingConvention);
            }

            var exported = new HashSet<string>();
            foreach (Header header in headers)
            {
                foreach (Function function in header.Functions)
                {
                    exported.Add(function.Name);
                    MethodInfo method;
                    if (!declared.TryGetValue(function.Name, out method))
                    {
                        problems.Add(function.Name + ": exported by the header, not declared");
                        continue;
                    }
                    CompareFunction(function, method, problems);
                }
            }
            foreach (string name in declared.Keys)
                if (!exported.Contains(name)) problems.Add(name + ": declared, not exported by the header");
            foreach (KeyValuePair<string, MethodInfo> alias in aliases)
            {
                Function function = null;
                foreach (Header header in headers)
                    function = function ?? header.Functions.FirstOrDefault(f => f.Name == alias.Key);
                if (function == null) problems.Add(alias.Value.Name + ": declares " + alias.Key + ", which the header does not export");
                else CompareFunction(function, alias.Value, problems, true);
            }
            return problems;
        }

        static void CompareFunction(Function function, MethodInfo method, List<string> problems, bool lentTexts = false)
        {
            string name = function.Name;
            Type expectedReturn;
            if (!s_returnTypes.TryGetValue(function.ReturnType, out expectedReturn))
                problems.Add(name + ": the check knows no declaration for the result type " + function.ReturnType);
            else if (method.ReturnType != expectedReturn)
                problems.Add(name + ": result " + method.ReturnType.Name + ", the header has " + function.ReturnType);
            bool oneByte = IsOneByteBoolean(method.ReturnParameter);
            if (function.ReturnType == "uint8_t" && !oneByte) problems.Add(name + ": the boolean result is not marshalled as one byte");
            bool owned = method.ReturnParameter.GetCustomAttributes(typeof(OwnedStringAttribute), false).Length > 0;
            if (function.ReturnType == "char*" && !owned) problems.Add(name + ": returns a heap string the caller frees, not marked [OwnedString]");
            if (function.ReturnType != "char*" && owned) problems.Add(name + ": marked [OwnedString], the header returns " + function.ReturnType);

            ParameterInfo[] parameters = method.GetParameters();
            if (parameters.Length != function.Parameters.Count)
            {
                problems.Add(name + ": " + parameters.Length + " parameters, the header has " + function.Parameters.Count);
                return;
            }
            for (int i = 0; i < parameters.Length; i++)
            {
                Parameter expected = function.Parameters[i];
                ParameterInfo actual = parameters[i];
                string where = name + " parameter " + (i + 1) + " (" + expected.Name + ")";
                if (actual.Name != expected.Name) problems.Add(where + ": named " + actual.Name);
                Type expectedType;
                if (!s_parameterTypes.TryGetValue(expected.Type, out expectedType))
                    problems.Add(where + ": the check knows no declaration for " + expected.Type);
                else if (actual.ParameterType != expectedType &&
                         !(lentTexts && expected.Type == "const char*" && actual.ParameterType == typeof(IntPtr)))
                    problems.Add(where + ": " + actual.ParameterType.Name + ", the header has " + expected.Type);
                if (expected.Type == "uint8_t" && !IsOneByteBoolean(actual)) problems.Add(where + ": the boolean is not marshalled as one byte");
                if (expected.Type != "uint8_t" && HasMarshalAs(actual)) problems.Add(where + ": marshalled by an attribute, the header has " + expected.Type);
            }
        }

        /// <summary>The two callback typedefs against the delegate types.</summary>
        internal static List<string> CompareCallbacks(Header header)
        {
            var problems = new List<string>();
            var delegates = new Dictionary<string, Type>
            {
                { "HostMessageCallback", typeof(HostMessageCallback) },
                { "HostEventCallback", typeof(HostEventCallback) },
                { "RequestErrorCallback", typeof(RequestErrorCallback) },
                { "EntryBatchCallback", typeof(EntryBatchCallback) },
                { "SavedGameDataCallback", typeof(SavedGameDataCallback) },
                { "MatchDataCallback", typeof(MatchDataCallback) },
            };
            foreach (KeyValuePair<string, Type> pair in delegates)
            {
                Function typedef;
                if (!header.Typedefs.TryGetValue(pair.Key, out typedef))
                {
                    problems.Add(pair.Key + ": no typedef in the header");
                    continue;
                }
                problems.AddRange(CompareDelegate(typedef, pair.Value));
            }
            return problems;
        }

        internal static List<string> CompareDelegate(Function typedef, Type delegateType)
        {
            var problems = new List<string>();
            MethodInfo invoke = delegateType.GetMethod("Invoke");
            var convention = (UnmanagedFunctionPointerAttribute)Attribute.GetCustomAttribute(delegateType, typeof(UnmanagedFunctionPointerAttribute));
            if (convention == null || convention.CallingConvention != CallingConvention.Cdecl)
                problems.Add(typedef.Name + ": the delegate is not declared cdecl");
            if (typedef.ReturnType != "void" || invoke.ReturnType != typeof(void)) problems.Add(typedef.Name + ": result differs");
            ParameterInfo[] parameters = invoke.GetParameters();
            if (parameters.Length != typedef.Parameters.Count)
            {
                problems.Add(typedef.Name + ": " + parameters.Length + " parameters, the header has " + typedef.Parameters.Count);
                return problems;
            }
            for (int i = 0; i < parameters.Length; i++)
            {
                // A lent text or lent bytes arrive as a pointer; numbers as the numbers the calls take.
                string lent = typedef.Parameters[i].Type;
                Type expected = lent == "const char*" || lent == "const uint8_t*" ? typeof(IntPtr) : null;
                if (expected == null) s_parameterTypes.TryGetValue(typedef.Parameters[i].Type, out expected);
                if (expected == null || parameters[i].ParameterType != expected)
                    problems.Add(typedef.Name + " parameter " + (i + 1) + ": " + parameters[i].ParameterType.Name + ", the header has " + typedef.Parameters[i].Type);
                if (parameters[i].Name != typedef.Parameters[i].Name)
                    problems.Add(typedef.Name + " parameter " + (i + 1) + ": named " + parameters[i].Name + ", the header has " + typedef.Parameters[i].Name);
            }
            return problems;
        }

        /// <summary>The record's size, field order, offsets and field types against the struct.</summary>
        internal static List<string> CompareRecord(Header header)
        {
            var problems = new List<string>();
            Type record = typeof(AuthenticationData);
            if (header.RecordSize == null) problems.Add("AuthenticationData: the header asserts no size");
            else if (Marshal.SizeOf(record) != header.RecordSize) problems.Add("AuthenticationData: " + Marshal.SizeOf(record) + " bytes, the header has " + header.RecordSize);
            var fields = record.GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic);
            var names = new HashSet<string>(fields.Select(f => f.Name));
            foreach (KeyValuePair<string, string> field in header.RecordFields)
            {
                FieldInfo actual = record.GetField(field.Key, BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic);
                if (actual == null)
                {
                    problems.Add("AuthenticationData." + field.Key + ": in the header, not in the struct");
                    continue;
                }
                Type expectedType;
                if (!s_recordFieldTypes.TryGetValue(field.Value, out expectedType)) problems.Add("AuthenticationData." + field.Key + ": the check knows no declaration for " + field.Value);
                else if (actual.FieldType != expectedType) problems.Add("AuthenticationData." + field.Key + ": " + actual.FieldType.Name + ", the header has " + field.Value);
                names.Remove(field.Key);
            }
            foreach (string extra in names) problems.Add("AuthenticationData." + extra + ": in the struct, not in the header");
            foreach (KeyValuePair<string, int> offset in header.Offsets)
            {
                if (record.GetField(offset.Key, BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic) == null) continue;
                int actual = (int)Marshal.OffsetOf(record, offset.Key);
                if (actual != offset.Value) problems.Add("AuthenticationData." + offset.Key + ": at " + actual + ", the header has " + offset.Value);
            }
            return problems;
        }
    }
}
