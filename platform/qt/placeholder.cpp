// Keeps the Qt platform library non-empty until its first real layer lands.
