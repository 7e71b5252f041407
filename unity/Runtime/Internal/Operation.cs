using System;
using System.Threading;
using System.Threading.Tasks;

namespace QZMacCore.Internal
{
    /// <summary>
    /// One asynchronous request as the game sees it: a task that ends exactly once, by its result,
    /// its failure, its timeout or its cancellation, whichever comes first. The outcome is delivered
    /// on the synchronisation context that was current when the request started, or inline when
    /// there was none.
    /// </summary>
    internal abstract class Operation
    {
        readonly SynchronizationContext m_context;
        readonly TimeSpan m_timeout;
        TimeoutClock.Deadline m_deadline;
        CancellationTokenRegistration m_registration;
        // The caller's token, carried by the cancelled task's exception so that a filter on it matches.
        CancellationToken m_token;
        int m_done;

        protected Operation(string name, TimeSpan? timeout)
        {
            Name = name;
            m_context = SynchronizationContext.Current;
            m_timeout = timeout ?? Plugin.DefaultTimeout;
            if (m_timeout != Timeout.InfiniteTimeSpan && m_timeout < TimeSpan.Zero)
                throw new ArgumentOutOfRangeException("timeout", "A timeout is positive or Timeout.InfiniteTimeSpan.");
        }

        internal string Name { get; private set; }

        internal bool IsDone { get { return Volatile.Read(ref m_done) != 0; } }

        /// <summary>Called once when the operation ends, before delivery: leaves the owner's tables.</summary>
        internal Action Detach;

        /// <summary>Starts the timeout and the cancellation; call after the request was handed to the plug-in.</summary>
        internal void Arm(CancellationToken token)
        {
            if (IsDone) return;
            if (m_timeout != Timeout.InfiniteTimeSpan) Interlocked.Exchange(ref m_deadline, TimeoutClock.Start(this, m_timeout));
            m_token = token;
            if (token.CanBeCanceled) m_registration = token.Register(state => ((Operation)state).Cancelled(), this);
            if (IsDone) Disarm();
        }

        internal void TimedOut()
        {
            Fail(new TimeoutException(Name + " did not complete within " + m_timeout.TotalSeconds + " s."));
        }

        void Cancelled()
        {
            if (!Claim()) return;
            CancellationToken token = m_token;
            Deliver(() => SetCanceled(token));
        }

        /// <summary>Takes the right to end the operation; false when it has ended already.</summary>
        protected bool Claim()
        {
            if (Interlocked.Exchange(ref m_done, 1) != 0) return false;
            Disarm();
            Action detach = Detach;
            if (detach != null) detach();
            return true;
        }

        void Disarm()
        {
            TimeoutClock.Deadline deadline = Interlocked.Exchange(ref m_deadline, null);
            if (deadline != null) TimeoutClock.Stop(deadline);
            m_registration.Dispose();
        }

        protected void Deliver(Action outcome)
        {
            if (DeliversInline) outcome();
            else m_context.Post(state => ((Action)state)(), outcome);
        }

        /// <summary>Whether the outcome is delivered on this thread now (no context, or the one current).</summary>
        protected bool DeliversInline
        {
            get
            {
                SynchronizationContext context = m_context;
                return context == null || context == SynchronizationContext.Current;
            }
        }

        internal void Fail(Exception failure)
        {
            if (!Claim()) return;
            Deliver(() => SetException(failure));
        }

        protected abstract void SetException(Exception failure);
        protected abstract void SetCanceled(CancellationToken token);

        /// <summary>A task already cancelled by the caller's token (a request not started because the token was cancelled).</summary>
        internal static Task<T> CancelledTask<T>(CancellationToken token)
        {
            var cancelled = new TaskCompletionSource<T>();
            cancelled.TrySetCanceled(token);
            return cancelled.Task;
        }
    }

    internal class Operation<T> : Operation
    {
        readonly TaskCompletionSource<T> m_source = new TaskCompletionSource<T>();

        internal Operation(string name, TimeSpan? timeout) : base(name, timeout)
        {
        }

        internal Task<T> Task { get { return m_source.Task; } }

        internal void Complete(T value)
        {
            if (!Claim()) return;
            // Inline without a closure: the common case of a game awaiting on its own thread.
            if (DeliversInline) m_source.TrySetResult(value);
            else Deliver(() => m_source.TrySetResult(value));
        }

        protected override void SetException(Exception failure) { m_source.TrySetException(failure); }

        protected override void SetCanceled(CancellationToken token) { m_source.TrySetCanceled(token); }
    }
}
