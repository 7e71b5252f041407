using System;
using System.Runtime.InteropServices;

namespace QZMacCore.Internal
{
    // Texts as an array of pointers to their pinned bytes, for one call.
    internal static class Pinned
    {
        internal static void CallWithTexts(byte[][] texts, Action<IntPtr> call)
        {
            if (texts.Length == 0)
            {
                call(IntPtr.Zero);
                return;
            }
            var handles = new GCHandle[texts.Length];
            var pointers = new IntPtr[texts.Length];
            GCHandle array = default(GCHandle);
            try
            {
                for (int i = 0; i < texts.Length; i++)
                {
                    handles[i] = GCHandle.Alloc(texts[i], GCHandleType.Pinned);
                    pointers[i] = handles[i].AddrOfPinnedObject();
                }
                array = GCHandle.Alloc(pointers, GCHandleType.Pinned);
                call(array.AddrOfPinnedObject());
            }
            finally
            {
                if (array.IsAllocated) array.Free();
                foreach (GCHandle handle in handles)
                {
                    if (handle.IsAllocated) handle.Free();
                }
            }
        }
    }
}
