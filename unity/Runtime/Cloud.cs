using System;
using System.Collections.Generic;
using QZMacCore.Internal;
using QZMacCore.Native;

namespace QZMacCore
{
    /// <summary>
    /// The iCloud key-value store, typed. The store is connected on first use; changes made on the
    /// player's other machines arrive as <see cref="Changed"/>. A null key, and a null text for
    /// <see cref="SetString"/>, throw <see cref="ArgumentNullException"/> before the store is touched.
    /// </summary>
    public static class Cloud
    {
        /// <summary>The game object name the package gives the plug-in's cloud bridge.</summary>
        public const string DefaultGameObjectName = "QZCloud";

        static readonly object s_lock = new object();
        static readonly byte[] s_separator = Utf8.Bytes(Plugin.Separator);
        static bool s_initialised;
        static readonly GameEvent<CloudChange> s_changed = new GameEvent<CloudChange>();

        /// <summary>A change made outside this process: its reason and keys, on the subscriber's context.</summary>
        public static event Action<CloudChange> Changed
        {
            add
            {
                EnsureInitialized();
                s_changed.Add(value);
            }
            remove { s_changed.Remove(value); }
        }

        /// <summary>The method name of the plug-in's change message ("Native_CloudDidChange").</summary>
        public static string ChangeMethodName { get { return NativeData.CloudDidChange; } }

        /// <summary>
        /// Connects the store; called by every other member on first use. The plug-in adds one more
        /// change observer on every initialisation, so the package initialises it once per process.
        /// </summary>
        public static void Initialize()
        {
            EnsureInitialized();
        }

        static void EnsureInitialized()
        {
            PlatformSupport.Require();
            lock (s_lock)
            {
                if (s_initialised) return;
                QZNative.ConnectCallback(Callbacks.CloudChannel);
                QZNative.QZCloud_InitializeWithGameObjectName(Utf8.Bytes(DefaultGameObjectName));
                s_initialised = true;
            }
        }

        /// <summary>Asks the store to synchronise with iCloud; the store's answer.</summary>
        public static bool Synchronize()
        {
            EnsureInitialized();
            return QZNative.QZCloud_Synchronize();
        }

        /// <summary>Every key of the store, in the store's order.</summary>
        public static IList<string> Keys
        {
            get
            {
                EnsureInitialized();
                string keys = Utf8.Take(QZNative.QZCloud_RetrieveAllCloudKeys(s_separator));
                if (keys == null) return new List<string>().AsReadOnly();
                return new List<string>(keys.Split(new[] { Plugin.Separator }, StringSplitOptions.None)).AsReadOnly();
            }
        }

        /// <summary>The text under the key, or null when the key is absent or holds no text.</summary>
        public static string GetString(string key)
        {
            RequireKey(key);
            EnsureInitialized();
            return Utf8.Take(QZNative.QZCloud_StringForKey(Utf8.Required(key, "key")));
        }

        /// <summary>Stores the text under the key; a null value throws (use <see cref="Remove"/> to delete a key).</summary>
        public static void SetString(string key, string value)
        {
            RequireKey(key);
            if (value == null) throw new ArgumentNullException("value", "A null text is not stored; Remove deletes a key.");
            EnsureInitialized();
            QZNative.QZCloud_SetStringForKey(Utf8.Required(value, "value"), Utf8.Required(key, "key"));
        }

        /// <summary>The number under the key as a float; 0 when absent.</summary>
        public static float GetFloat(string key)
        {
            RequireKey(key);
            EnsureInitialized();
            return QZNative.QZCloud_FloatForKey(Utf8.Required(key, "key"));
        }

        public static void SetFloat(string key, float value)
        {
            RequireKey(key);
            EnsureInitialized();
            QZNative.QZCloud_SetFloatForKey(value, Utf8.Required(key, "key"));
        }

        /// <summary>The number under the key as a 32-bit integer; 0 when absent.</summary>
        public static int GetInt(string key)
        {
            RequireKey(key);
            EnsureInitialized();
            return QZNative.QZCloud_IntForKey(Utf8.Required(key, "key"));
        }

        public static void SetInt(string key, int value)
        {
            RequireKey(key);
            EnsureInitialized();
            QZNative.QZCloud_SetIntForKey(value, Utf8.Required(key, "key"));
        }

        /// <summary>The number under the key as a 64-bit integer; 0 when absent.</summary>
        public static long GetLong(string key)
        {
            RequireKey(key);
            EnsureInitialized();
            return QZNative.QZCloud_LongForKey(Utf8.Required(key, "key"));
        }

        public static void SetLong(string key, long value)
        {
            RequireKey(key);
            EnsureInitialized();
            QZNative.QZCloud_SetLongForKey(value, Utf8.Required(key, "key"));
        }

        /// <summary>The boolean under the key; false when absent.</summary>
        public static bool GetBool(string key)
        {
            RequireKey(key);
            EnsureInitialized();
            return QZNative.QZCloud_BoolForKey(Utf8.Required(key, "key"));
        }

        public static void SetBool(string key, bool value)
        {
            RequireKey(key);
            EnsureInitialized();
            QZNative.QZCloud_SetBoolForKey(value, Utf8.Required(key, "key"));
        }

        public static void Remove(string key)
        {
            RequireKey(key);
            EnsureInitialized();
            QZNative.QZCloud_RemoveForKey(Utf8.Required(key, "key"));
        }

        // Before the plug-in sees it: the plug-in keeps a value set under a null key where Keys never
        // lists it but every getter with a null key reads it back.
        static void RequireKey(string key)
        {
            if (key == null) throw new ArgumentNullException("key");
        }

        internal static void OnCloudDidChange(string json)
        {
            s_changed.Raise(ParseChange(json));
        }

        /// <summary>Reads the change message: the platform's user information as JSON.</summary>
        internal static CloudChange ParseChange(string json)
        {
            CloudChangeReason? reason = null;
            var keys = new List<string>();
            var info = (json == null ? null : Json.Parse(json)) as Dictionary<string, object>;
            if (info != null)
            {
                object value;
                if (info.TryGetValue("NSUbiquitousKeyValueStoreChangeReasonKey", out value) && value is long)
                    reason = (CloudChangeReason)(long)value;
                if (info.TryGetValue("NSUbiquitousKeyValueStoreChangedKeysKey", out value) && value is List<object>)
                {
                    foreach (object key in (List<object>)value)
                    {
                        var text = key as string;
                        if (text != null) keys.Add(text);
                    }
                }
            }
            return new CloudChange(reason, keys, json);
        }

        internal static void ResetState()
        {
            lock (s_lock) s_initialised = false;
            s_changed.Clear();
        }
    }
}
