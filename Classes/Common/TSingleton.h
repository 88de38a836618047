#pragma once
// Process-wide instance pointer of a singleton class.
//
// The singleton's own constructor stores `this` in m_sSingleton and its destructor clears it
// (the base cannot do it: during the base's construction the object is not yet a T). Users that
// want the instance created on first use call getInstance().
//
//   class Foo : public TSingleton<Foo> {
//   public:
//       Foo() { m_sSingleton = this; }
//       ~Foo() { if (m_sSingleton == this) m_sSingleton = nullptr; }
//   };
template <class T>
class TSingleton {
public:
    static inline T* m_sSingleton = nullptr;

    // The instance, made with `new T` when there is none yet.
    static T* getInstance() {
        if (!m_sSingleton) {
            T* made = new T;
            if (!m_sSingleton) m_sSingleton = made;
        }
        return m_sSingleton;
    }
    // Deletes the instance, if any (its destructor clears the pointer).
    static void destoryInstance() {
        T* cur = m_sSingleton;
        m_sSingleton = nullptr;
        delete cur;
    }

protected:
    TSingleton() = default;
    ~TSingleton() = default;
    TSingleton(const TSingleton&) = delete;
    TSingleton& operator=(const TSingleton&) = delete;
};
