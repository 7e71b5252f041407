using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace QZMacCore.Internal
{
    /// <summary>
    /// The small amount of JSON the package reads and writes: the cloud change message, the
    /// simulated platform's snapshot and its actions. Objects read as Dictionary&lt;string, object&gt;,
    /// arrays as List&lt;object&gt;, numbers as long when integral, else double.
    /// </summary>
    internal static class Json
    {
        internal static object Parse(string text)
        {
            if (text == null) throw new ArgumentNullException("text");
            int position = 0;
            object value = ReadValue(text, ref position);
            SkipSpace(text, ref position);
            if (position != text.Length) throw Error(text, position, "text after the value");
            return value;
        }

        static FormatException Error(string text, int position, string what)
        {
            return new FormatException("Malformed JSON at offset " + position + ": " + what + ".");
        }

        static void SkipSpace(string text, ref int position)
        {
            while (position < text.Length && (text[position] == ' ' || text[position] == '\t' || text[position] == '\n' || text[position] == '\r'))
                position++;
        }

        static object ReadValue(string text, ref int position)
        {
            SkipSpace(text, ref position);
            if (position >= text.Length) throw Error(text, position, "a value is missing");
            char c = text[position];
            if (c == '{') return ReadObject(text, ref position);
            if (c == '[') return ReadArray(text, ref position);
            if (c == '"') return ReadString(text, ref position);
            if (Literal(text, ref position, "true")) return true;
            if (Literal(text, ref position, "false")) return false;
            if (Literal(text, ref position, "null")) return null;
            return ReadNumber(text, ref position);
        }

        static bool Literal(string text, ref int position, string literal)
        {
            if (string.CompareOrdinal(text, position, literal, 0, literal.Length) != 0) return false;
            position += literal.Length;
            return true;
        }

        static Dictionary<string, object> ReadObject(string text, ref int position)
        {
            var result = new Dictionary<string, object>();
            position++;
            SkipSpace(text, ref position);
            if (position < text.Length && text[position] == '}')
            {
                position++;
                return result;
            }
            while (true)
            {
                SkipSpace(text, ref position);
                if (position >= text.Length || text[position] != '"') throw Error(text, position, "a member name is missing");
                string key = ReadString(text, ref position);
                SkipSpace(text, ref position);
                if (position >= text.Length || text[position] != ':') throw Error(text, position, "':' is missing");
                position++;
                result[key] = ReadValue(text, ref position);
                SkipSpace(text, ref position);
                if (position < text.Length && text[position] == ',')
                {
                    position++;
                    continue;
                }
                if (position < text.Length && text[position] == '}')
                {
                    position++;
                    return result;
                }
                throw Error(text, position, "',' or '}' is missing");
            }
        }

        static List<object> ReadArray(string text, ref int position)
        {
            var result = new List<object>();
            position++;
            SkipSpace(text, ref position);
            if (position < text.Length && text[position] == ']')
            {
                position++;
                return result;
            }
            while (true)
            {
                result.Add(ReadValue(text, ref position));
                SkipSpace(text, ref position);
                if (position < text.Length && text[position] == ',')
                {
                    position++;
                    continue;
                }
                if (position < text.Length && text[position] == ']')
                {
                    position++;
                    return result;
                }
                throw Error(text, position, "',' or ']' is missing");
            }
        }

        static string ReadString(string text, ref int position)
        {
            var builder = new StringBuilder();
            position++;
            while (position < text.Length)
            {
                char c = text[position++];
                if (c == '"') return builder.ToString();
                if (c != '\\')
                {
                    builder.Append(c);
                    continue;
                }
                if (position >= text.Length) break;
                char escape = text[position++];
                switch (escape)
                {
                    case '"': builder.Append('"'); break;
                    case '\\': builder.Append('\\'); break;
                    case '/': builder.Append('/'); break;
                    case 'b': builder.Append('\b'); break;
                    case 'f': builder.Append('\f'); break;
                    case 'n': builder.Append('\n'); break;
                    case 'r': builder.Append('\r'); break;
                    case 't': builder.Append('\t'); break;
                    case 'u':
                        if (position + 4 > text.Length) throw Error(text, position, "a short \\u escape");
                        builder.Append((char)int.Parse(text.Substring(position, 4), NumberStyles.HexNumber, CultureInfo.InvariantCulture));
                        position += 4;
                        break;
                    default: throw Error(text, position, "an unknown escape");
                }
            }
            throw Error(text, position, "an unterminated string");
        }

        static object ReadNumber(string text, ref int position)
        {
            int start = position;
            while (position < text.Length && "+-0123456789.eE".IndexOf(text[position]) >= 0) position++;
            string number = text.Substring(start, position - start);
            long integral;
            if (long.TryParse(number, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out integral)) return integral;
            double real;
            if (double.TryParse(number, NumberStyles.Float, CultureInfo.InvariantCulture, out real)) return real;
            throw Error(text, start, "not a value");
        }

        /// <summary>The JSON text of a string, number, boolean, null, dictionary or sequence.</summary>
        internal static string Write(object value)
        {
            var builder = new StringBuilder();
            Write(builder, value);
            return builder.ToString();
        }

        static void Write(StringBuilder builder, object value)
        {
            if (value == null)
            {
                builder.Append("null");
                return;
            }
            var text = value as string;
            if (text != null)
            {
                WriteString(builder, text);
                return;
            }
            if (value is bool)
            {
                builder.Append((bool)value ? "true" : "false");
                return;
            }
            if (value is float || value is double)
            {
                double d = Convert.ToDouble(value, CultureInfo.InvariantCulture);
                if (double.IsNaN(d) || double.IsInfinity(d)) throw new ArgumentException("JSON has no form for " + d + ".");
                builder.Append(d.ToString("R", CultureInfo.InvariantCulture));
                return;
            }
            if (value is int || value is long || value is short || value is byte || value is uint || value is ulong || value is sbyte || value is ushort)
            {
                builder.Append(Convert.ToString(value, CultureInfo.InvariantCulture));
                return;
            }
            var dictionary = value as System.Collections.IDictionary;
            if (dictionary != null)
            {
                builder.Append('{');
                bool first = true;
                foreach (System.Collections.DictionaryEntry pair in dictionary)
                {
                    if (!first) builder.Append(',');
                    first = false;
                    WriteString(builder, Convert.ToString(pair.Key, CultureInfo.InvariantCulture));
                    builder.Append(':');
                    Write(builder, pair.Value);
                }
                builder.Append('}');
                return;
            }
            var sequence = value as System.Collections.IEnumerable;
            if (sequence != null)
            {
                builder.Append('[');
                bool first = true;
                foreach (object item in sequence)
                {
                    if (!first) builder.Append(',');
                    first = false;
                    Write(builder, item);
                }
                builder.Append(']');
                return;
            }
            throw new ArgumentException("JSON has no form for a " + value.GetType().Name + ".");
        }

        static void WriteString(StringBuilder builder, string text)
        {
            builder.Append('"');
            foreach (char c in text)
            {
                switch (c)
                {
                    case '"': builder.Append("\\\""); break;
                    case '\\': builder.Append("\\\\"); break;
                    case '\n': builder.Append("\\n"); break;
                    case '\r': builder.Append("\\r"); break;
                    case '\t': builder.Append("\\t"); break;
                    default:
                        if (c < 0x20) builder.Append("\\u").Append(((int)c).ToString("x4", CultureInfo.InvariantCulture));
                        else builder.Append(c);
                        break;
                }
            }
            builder.Append('"');
        }
    }
}
