using QZMacCore.Internal;
using QZMacCore.Native;

namespace QZMacCore
{
    /// <summary>Facts about the player's machine, and the App Store review prompt.</summary>
    public static class Device
    {
        /// <summary>Gives the plug-in the name of the game object of the core scripts.</summary>
        public static void Initialize(string name) { Utf8.Required(name, "name"); PlatformSupport.Require(); QZNative.Unity_CoreInitialise(Utf8.Required(name, "name")); }

        /// <summary>The current locale's identifier (for example en_GB), or null.</summary>
        public static string LocaleIdentifier { get { PlatformSupport.Require(); return Utf8.Take(QZNative.Unity_GetLocaleString()); } }

        /// <summary>The first of the user's preferred languages (for example en-GB), or null.</summary>
        public static string LanguageCode { get { PlatformSupport.Require(); return Utf8.Take(QZNative.Unity_GetLanguageCode()); } }

        /// <summary>The current locale's ISO country code (for example GB), or null.</summary>
        public static string CountryCode { get { PlatformSupport.Require(); return Utf8.Take(QZNative.Unity_GetISO2CountryCode()); } }

        /// <summary>The application's version number as the platform packs it, in decimal.</summary>
        public static string ClientCode { get { PlatformSupport.Require(); return Utf8.Take(QZNative.Unity_GetClientCode()); } }

        /// <summary>Asks the platform to show its review prompt; the platform decides whether it appears.</summary>
        public static void RequestReview() { PlatformSupport.Require(); QZNative.Unity_RequestReview(); }
    }

    /// <summary>The Game Center dashboard and achievements page.</summary>
    public static class Dashboard
    {
        public static void ShowGameCenter() { PlatformSupport.Require(); QZNative.Unity_ShowGameCenter(); }

        public static void ShowAchievements() { PlatformSupport.Require(); QZNative.Unity_ShowAchievements(); }

        /// <summary>True from a successful show until the player closes the view.</summary>
        public static bool IsPresentingGameCenter { get { PlatformSupport.Require(); return QZNative.Unity_IsPresentingGameCenter(); } }
    }

    /// <summary>The Game Center access point (macOS 11 and later).</summary>
    public static class AccessPoint
    {
        public static bool IsAvailable { get { PlatformSupport.Require(); return QZNative.Unity_IsAccessPointAvailable(); } }

        public static bool IsShown { get { PlatformSupport.Require(); return QZNative.Unity_IsAccessPointShown(); } }

        public static void Show(AccessPointLocation location, bool showHighlights)
        {
            PlatformSupport.Require();
            QZNative.Unity_ShowAccessPoint((int)location, showHighlights);
        }

        public static void Hide() { PlatformSupport.Require(); QZNative.Unity_HideAccessPoint(); }

        /// <summary>Whether the access point shows highlights; may be set while it is hidden.</summary>
        public static void SetShowHighlights(bool showHighlights) { PlatformSupport.Require(); QZNative.Unity_SetShowHighlights(showHighlights); }

        /// <summary>
        /// The access point's frame on screen: all -1 before macOS 11, all 0 while it has no window.
        /// </summary>
        public static ScreenRect Frame
        {
            get
            {
                PlatformSupport.Require();
                return new ScreenRect(QZNative.Unity_GetAccessPointOriginX(), QZNative.Unity_GetAccessPointOriginY(),
                    QZNative.Unity_GetAccessPointSizeWidth(), QZNative.Unity_GetAccessPointSizeHeight());
            }
        }
    }
}
