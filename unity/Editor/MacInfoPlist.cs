using System;
using System.IO;
using System.Text;
using System.Xml;

namespace QZMacCore.EditorTools
{
    /// <summary>
    /// The game's Info.plist entries the plug-in needs: NSGKFriendListUsageDescription, the sentence
    /// macOS shows when Game Center asks the player to share their friends list. Without it every
    /// friends-list request fails with Game Center's error 100. The editor's build step (MacBuildStep)
    /// writes it from friendListUsageDescription in ProjectSettings/QZMacCoreSettings.json.
    /// </summary>
    public static class MacInfoPlist
    {
        public const string FriendListUsageDescription = "NSGKFriendListUsageDescription";

        /// <summary>
        /// The property list (XML text) with the string value set under the key of its top-level
        /// dictionary: replaced where the key is, added at the end otherwise. Nothing else changes.
        /// </summary>
        /// <exception cref="ArgumentException">The text is not an XML property list with a dictionary at its top, or the value is empty.</exception>
        public static string WithString(string propertyList, string key, string value)
        {
            if (string.IsNullOrEmpty(key)) throw new ArgumentException("No key.", "key");
            if (string.IsNullOrEmpty(value)) throw new ArgumentException("An empty " + key + " is no description.", "value");
            XmlDocument document = Read(propertyList);
            XmlElement dictionary = document.DocumentElement == null ? null : document.DocumentElement["dict"];
            if (document.DocumentElement == null || document.DocumentElement.Name != "plist" || dictionary == null)
                throw new ArgumentException("The property list has no dictionary at its top.", "propertyList");

            XmlElement existing = null;
            foreach (XmlNode node in dictionary.ChildNodes)
            {
                if (node is XmlElement && node.Name == "key" && node.InnerText == key)
                {
                    existing = NextElement(node);
                    break;
                }
            }
            XmlElement text = document.CreateElement("string");
            text.InnerText = value;
            if (existing != null)
            {
                dictionary.ReplaceChild(text, existing);
            }
            else
            {
                XmlElement keyElement = document.CreateElement("key");
                keyElement.InnerText = key;
                // Keeps the file's layout: one entry per line, indented as the others.
                bool indented = dictionary.LastChild is XmlWhitespace;
                if (indented) dictionary.AppendChild(document.CreateWhitespace("\t"));
                dictionary.AppendChild(keyElement);
                if (indented) dictionary.AppendChild(document.CreateWhitespace("\n\t"));
                dictionary.AppendChild(text);
                if (indented) dictionary.AppendChild(document.CreateWhitespace("\n"));
            }
            return Write(document);
        }

        static XmlElement NextElement(XmlNode node)
        {
            for (XmlNode next = node.NextSibling; next != null; next = next.NextSibling)
            {
                if (next is XmlElement) return (XmlElement)next;
            }
            return null;
        }

        static XmlDocument Read(string propertyList)
        {
            if (propertyList == null) throw new ArgumentNullException("propertyList");
            // The DOCTYPE names Apple's DTD by URL: it is kept, never fetched.
            var settings = new XmlReaderSettings { DtdProcessing = DtdProcessing.Parse, XmlResolver = null, MaxCharactersFromEntities = 1024 };
            var document = new XmlDocument { PreserveWhitespace = true, XmlResolver = null };
            try
            {
                using (var reader = XmlReader.Create(new StringReader(propertyList), settings)) document.Load(reader);
            }
            catch (XmlException failure)
            {
                throw new ArgumentException("The property list is not XML (a binary one cannot be edited here): " + failure.Message,
                    "propertyList", failure);
            }
            return document;
        }

        // The declaration and the DOCTYPE as the file had them; the writer would rename the encoding
        // and add an empty internal subset.
        static string Write(XmlDocument document)
        {
            var settings = new XmlWriterSettings { OmitXmlDeclaration = true, NewLineHandling = NewLineHandling.None };
            var text = new StringBuilder();
            using (XmlWriter writer = XmlWriter.Create(new StringWriter(text), settings))
            {
                foreach (XmlNode node in document.ChildNodes)
                {
                    var declaration = node as XmlDeclaration;
                    var type = node as XmlDocumentType;
                    if (declaration != null) writer.WriteRaw(declaration.OuterXml);
                    else if (type != null) writer.WriteRaw(DocumentType(type));
                    else node.WriteTo(writer);
                }
            }
            return text.ToString();
        }

        static string DocumentType(XmlDocumentType type)
        {
            var text = new StringBuilder("<!DOCTYPE ").Append(type.Name);
            if (type.PublicId != null) text.Append(" PUBLIC \"").Append(type.PublicId).Append("\" \"").Append(type.SystemId).Append('"');
            else if (type.SystemId != null) text.Append(" SYSTEM \"").Append(type.SystemId).Append('"');
            if (!string.IsNullOrEmpty(type.InternalSubset)) text.Append(" [").Append(type.InternalSubset).Append(']');
            return text.Append('>').ToString();
        }
    }
}
