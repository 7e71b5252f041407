using System.Runtime.CompilerServices;

// The tests check the native declarations against the C header and drive the dispatcher directly.
[assembly: InternalsVisibleTo("QZMacCore.Tests")]
