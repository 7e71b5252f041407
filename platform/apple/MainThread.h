#pragma once
// Where the backend's work runs. The plug-in takes no locks: every completion, handler run and
// notification reaches it on the main thread, whatever queue Apple's frameworks answer on.

#import <Foundation/Foundation.h>

#include <memory>
#include <utility>

namespace platform::apple {

// Later on the main queue, also when called on the main thread: a completion never runs inside the
// call that started it, and runs in the order Apple delivered it.
inline void onMainQueue(dispatch_block_t _Nonnull block) { dispatch_async(dispatch_get_main_queue(), block); }

// Now, on the main thread: presentation must happen there, and its answer is wanted at once.
inline void onMainThreadNow(__attribute__((noescape)) dispatch_block_t _Nonnull block) {
    if (NSThread.isMainThread) {
        block();
    } else {
        dispatch_sync(dispatch_get_main_queue(), block);
    }
}

// The same for a block with an answer: the answer it gave on the main thread.
template <class Result>
Result onMainThreadNow(__attribute__((noescape)) Result (^_Nonnull block)(void)) {
    __block Result result{};
    onMainThreadNow(^{
        result = block();
    });
    return result;
}

// A module's completion, held until its one run. Apple's block keeps only this cell, so whatever the
// completion holds is released on the main thread when it has run, not on the queue that called back,
// and a second call from the platform finds it gone.
template <class Handler>
class Completion {
public:
    explicit Completion(Handler handler) : m_handler(std::move(handler)) {}

    template <class... Arguments>
    void run(Arguments&&... arguments) {
        Handler handler = std::move(m_handler);
        m_handler = nullptr;
        if (handler) handler(std::forward<Arguments>(arguments)...);
    }

private:
    Handler m_handler;
};

// Shared ownership whose last release, on whatever thread Apple's frameworks drop their block, ends
// the object on the main thread, where the plug-in's state lives.
template <class T>
std::shared_ptr<T> ownedOnMainThread(T* _Nonnull object) {
    return std::shared_ptr<T>(object, [](T* owned) {
        if (NSThread.isMainThread) {
            delete owned;
        } else {
            dispatch_async(dispatch_get_main_queue(), ^{
                delete owned;
            });
        }
    });
}

template <class Handler>
std::shared_ptr<Completion<Handler>> completion(Handler handler) {
    return ownedOnMainThread(new Completion<Handler>(std::move(handler)));
}

// Answers a request the backend answers itself (refused, or raised instead of starting): later, on the
// main queue, as GameKit would.
template <class Handler, class... Arguments>
void answerLater(const std::shared_ptr<Completion<Handler>>& done, Arguments... arguments) {
    onMainQueue(^{
        done->run(arguments...);
    });
}

}  // namespace platform::apple
