int qorTmp() { return 1; }
