using System;

namespace QZMacCore.Samples.TwoPlayerMatch
{
    /// <summary>What a player tells the other: where it is now, or something that happened.</summary>
    public enum MessageKind : byte
    {
        Position = 1,
        Event = 2,
    }

    /// <summary>The events the sample sends reliably.</summary>
    public enum GameEventCode : byte
    {
        /// <summary>The sender's match is ready and it starts playing.</summary>
        Ready = 1,
        /// <summary>The sender scored a point.</summary>
        Scored = 2,
    }

    /// <summary>One decoded message.</summary>
    public struct GameMessage
    {
        public MessageKind Kind;
        /// <summary>The sender's count of messages of this kind; a position older than one already shown is stale.</summary>
        public uint Sequence;
        public float X;
        public float Y;
        public GameEventCode Event;
    }

    /// <summary>
    /// The sample's wire format, little-endian whatever the machine:
    /// a position is kind 1, a 32-bit sequence number, x and y as 32-bit floats (13 bytes);
    /// an event is kind 2, a 32-bit sequence number and the event's code (6 bytes).
    /// What arrives comes from another machine: anything else is refused, as are coordinates that are
    /// not finite or lie outside the playing field.
    /// </summary>
    public static class MatchMessages
    {
        public const int PositionLength = 13;
        public const int EventLength = 6;
        /// <summary>The playing field is the square from -Field to Field on both axes.</summary>
        public const float Field = 1000f;

        public static byte[] Position(uint sequence, float x, float y)
        {
            var data = new byte[PositionLength];
            data[0] = (byte)MessageKind.Position;
            WriteUInt32(data, 1, sequence);
            WriteSingle(data, 5, x);
            WriteSingle(data, 9, y);
            return data;
        }

        public static byte[] Event(uint sequence, GameEventCode code)
        {
            var data = new byte[EventLength];
            data[0] = (byte)MessageKind.Event;
            WriteUInt32(data, 1, sequence);
            data[5] = (byte)code;
            return data;
        }

        public static bool TryDecode(byte[] data, out GameMessage message)
        {
            message = default(GameMessage);
            if (data == null || data.Length == 0) return false;
            switch ((MessageKind)data[0])
            {
                case MessageKind.Position:
                {
                    if (data.Length != PositionLength) return false;
                    float x = ReadSingle(data, 5), y = ReadSingle(data, 9);
                    if (!OnField(x) || !OnField(y)) return false;
                    message.Kind = MessageKind.Position;
                    message.Sequence = ReadUInt32(data, 1);
                    message.X = x;
                    message.Y = y;
                    return true;
                }
                case MessageKind.Event:
                {
                    if (data.Length != EventLength) return false;
                    var code = (GameEventCode)data[5];
                    if (code != GameEventCode.Ready && code != GameEventCode.Scored) return false;
                    message.Kind = MessageKind.Event;
                    message.Sequence = ReadUInt32(data, 1);
                    message.Event = code;
                    return true;
                }
                default:
                    return false;
            }
        }

        /// <summary>True when <paramref name="sequence"/> came after <paramref name="latest"/>, across the wrap at 2^32.</summary>
        public static bool IsNewer(uint sequence, uint latest)
        {
            return unchecked((int)(sequence - latest)) > 0;
        }

        // NaN fails both comparisons; infinities fail one.
        static bool OnField(float value) { return value >= -Field && value <= Field; }

        static void WriteUInt32(byte[] data, int at, uint value)
        {
            data[at] = (byte)value;
            data[at + 1] = (byte)(value >> 8);
            data[at + 2] = (byte)(value >> 16);
            data[at + 3] = (byte)(value >> 24);
        }

        static uint ReadUInt32(byte[] data, int at)
        {
            return data[at] | (uint)data[at + 1] << 8 | (uint)data[at + 2] << 16 | (uint)data[at + 3] << 24;
        }

        static void WriteSingle(byte[] data, int at, float value)
        {
            byte[] bytes = BitConverter.GetBytes(value);
            if (!BitConverter.IsLittleEndian) Array.Reverse(bytes);
            Array.Copy(bytes, 0, data, at, 4);
        }

        static float ReadSingle(byte[] data, int at)
        {
            var bytes = new byte[4];
            Array.Copy(data, at, bytes, 0, 4);
            if (!BitConverter.IsLittleEndian) Array.Reverse(bytes);
            return BitConverter.ToSingle(bytes, 0);
        }
    }
}
